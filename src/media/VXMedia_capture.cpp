// VXMedia: PNG snapshots of the next decoded picture.
#include "media/VXMedia.h"

#include "media/PngWriter.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kThumbnailSide = 100;
constexpr int kThumbnailMaxWidth = 200;

}  // namespace

void VXMedia::SetCaptureCallback(CaptureResultCallback callback)
{
    std::lock_guard<std::mutex> lock(mCaptureMutex);
    mCaptureCallback = callback;
}

bool VXMedia::CaptureImage(const char* fileName, int fullSize, void* owner)
{
    if (!fileName)
        return false;
    const size_t length = strnlen(fileName, sizeof mCaptureFileName);
    if (length == 0 || length >= sizeof mCaptureFileName)
        return false;
    std::lock_guard<std::mutex> lock(mCaptureMutex);
    mUserData = owner;
    mCaptureFullSize = fullSize;
    memcpy(mCaptureFileName, fileName, length + 1);
    printf("VXMedia::CaptureImage..mCaptureImage : %d\n", mCaptureImage.load());
    mCaptureImage.fetch_add(1);
    return true;
}

int VXMedia::GetPendingCaptures() const { return mCaptureImage.load(); }

void VXMedia::WritePendingCapture()
{
    char fileName[sizeof mCaptureFileName];
    int fullSize = 1;
    {
        std::lock_guard<std::mutex> lock(mCaptureMutex);
        if (mCaptureImage.load() <= 0)
            return;
        mCaptureImage.fetch_sub(1);
        memcpy(fileName, mCaptureFileName, sizeof fileName);
        fullSize = mCaptureFullSize;
    }
    if (fullSize)
        WritePNG(fileName);
    else
        WriteScaledPNG(fileName, kThumbnailSide, kThumbnailSide);
}

int VXMedia::WritePNG(const char* fileName)
{
    const VXPicture picture = mPictures.Acquire();
    // A snapshot has the video's size: a pending one is written from a picture converted
    // at that size; a direct one of a picture made smaller for its window is scaled back
    // up to it (the window's detail, the stream's size).
    return WritePicturePng(picture, fileName, picture.sourceWidth, picture.sourceHeight);
}

int VXMedia::WritePNG(const char* fileName, int width, int height)
{
    return WritePicturePng(mPictures.Acquire(), fileName, width, height);
}

int VXMedia::WritePicturePng(const VXPicture& picture, const char* fileName, int width, int height)
{
    printf("WritePNG , filename:%s, w:%d, h:%d\n", fileName, width, height);
    const int result = picture ? WritePictureAsPng(picture.data.get(), picture.width, picture.height,
                                                   picture.format, width, height, fileName, PngLog::Verbose)
                               : -1;
    ReportCapture(result == 0, fileName);
    return result;
}

int VXMedia::WriteScaledPNG(const char* fileName, int width, int height)
{
    const VXPicture picture = mPictures.Acquire();
    const int result = picture ? WritePictureAsPng(picture.data.get(), picture.width, picture.height,
                                                   picture.format, width, height, fileName)
                               : -1;
    ReportCapture(result == 0, fileName);
    return result;
}

int VXMedia::CaptureCurImage(const char* fileName)
{
    return WritePNG(fileName);
}

int VXMedia::CaptureCurThumbnail(const char* fileName, int, int keepWidth, int keepHeight)
{
    int width = GetVideoWidth();
    int height = GetVideoHeight();
    if (!mPictures.Acquire() || width <= 0 || height <= 0)
        return -1;
    if (!(keepWidth && keepHeight)) {
        while (width > kThumbnailMaxWidth) {
            width /= 2;
            height /= 2;
        }
        height = height > 0 ? height : 1;  // a very wide picture keeps one line
    }
    printf("[VXMedia] -CaptureCurThumbnail- tw->%d th->%d\n", width, height);
    // Scaled to that size: read at it unscaled, the picture would give only its top-left corner.
    return WritePNG(fileName, width, height);
}

void VXMedia::ReportCapture(int ok, const char* fileName)
{
    CaptureResultCallback callback;
    void* user;
    {
        std::lock_guard<std::mutex> lock(mCaptureMutex);
        callback = mCaptureCallback;
        user = mUserData;
    }
    if (callback)
        callback(ok, fileName, user);
}
