// VXMedia: construction, state words, picture access, fisheye circle.
#include "media/VXMedia.h"

#include "media/CircleScan.h"

#include <cmath>
#include <cstdio>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
}

VXMedia::VXMedia()
{
    // FFmpeg's log level is global to the process, so this silences its other users too, not just
    // this object.
    av_log_set_level(AV_LOG_PANIC);
}

VXMedia::~VXMedia()
{
    if (mRecordCount.load() != 0)
        StopRecord();
    ReleaseVideoDecoder();
    ReleaseAudioDecoder();
}

bool VXMedia::IsVideoDecoderActive() const { return isVideoDecoderActive.load() != 0; }
// Only the flag changes. The decoder and mCodecId are left alone, because the caller may be on
// another thread while the decode thread is using them.
void VXMedia::MarkVideoDecoderInactive() { isVideoDecoderActive.store(0); }
AVCodecID VXMedia::GetCodecId() const { return static_cast<AVCodecID>(mCodecId.load()); }

void VXMedia::SetReopenDecoder(uint8_t reopen) { mReopenDecoder.store(reopen); }
uint8_t VXMedia::GetReopenDecoder() const { return mReopenDecoder.load(); }
uint8_t VXMedia::GetSkipFrameCallback() const { return mSkipFrameCallback.load(); }
void VXMedia::SetSkipFrameCallback(uint8_t skip) { mSkipFrameCallback.store(skip); }
void VXMedia::SetLensParamFlag(uint8_t flag) { mLensParamFlag.store(flag); }
uint8_t VXMedia::GetLensParamFlag() const { return mLensParamFlag.load(); }

void VXMedia::ResetVideoInfo()
{
    mWidth.store(0);
    mHeight.store(0);
    mPictureWidth.store(0);
    mPictureHeight.store(0);
    {
        // The circle is cleared as one unit, so GetCircleParameter never sees half of it. The
        // sizes are separate atomics, and a reader may briefly see one cleared and the other not.
        std::lock_guard<std::mutex> lock(mCircleMutex);
        mRadius = mCenterX = mCenterY = 0;
        mCircleFromDevice = 0;
    }
    mLensParamFlag.store(0);
}

// ---- picture ----

const uint8_t* VXMedia::GetPictureBuffer() const { return mPictures.CurrentData(); }

int VXMedia::GetPictureSize() const { return mPictures.Acquire().size; }

VXPicture VXMedia::AcquirePicture() const { return mPictures.Acquire(); }

// Both dimensions share one atomic word, so the decode thread cannot pair a new width with an old
// height.
void VXMedia::SetShownSize(int width, int height) { mShownSize.store(PackShownSize(width, height)); }

PictureSize VXMedia::GetShownSize() const { return UnpackShownSize(mShownSize.load()); }

int VXMedia::GetVideoWidth() const
{
    const int w = mPictureWidth.load();
    return w > 0 ? w : mWidth.load();
}

int VXMedia::GetVideoHeight() const
{
    const int h = mPictureHeight.load();
    // A picture's own height is not rounded: it has the stream's cropping applied (1080
    // rows, not 1088), and rounding would cut real rows off it (576 would show 570).
    if (h > 0)
        return h;
    // The probe reads the coded size without cropping: rounded down to a multiple of 10
    // rows, the coded 1088 of a 1080 camera reads 1080.
    const int probed = mHeight.load();
    // A reference width of 0, its starting value, counts as a multiple of 10, so the rounding
    // applies until a width has been set.
    return mRefWidth.load() % 10 != 0 ? probed : probed / 10 * 10;
}

namespace {

// Offsets and sizes of the planes of a tightly packed YUV 4:2:0 picture.
bool Yuv420Plane(const VXPicture& picture, int plane, ptrdiff_t* offset, int* size)
{
    // The plane number is checked before it indexes the arrays. On false the outputs are left as
    // the caller set them.
    if (!picture || picture.format != AV_PIX_FMT_YUV420P || plane < 0 || plane > 2)
        return false;
    uint8_t* data[4] = {};
    int lines[4] = {};
    // Only offsets are needed; the bytes are not touched.
    uint8_t* base = const_cast<uint8_t*>(picture.data.get());
    // Alignment 1 means rows without padding, which is how the picture is packed; another value
    // would shift the chroma offsets.
    if (av_image_fill_arrays(data, lines, base, AV_PIX_FMT_YUV420P, picture.width, picture.height, 1) < 0)
        return false;
    // Odd heights round up so the last luma row keeps its chroma. A 6 x 5 picture has 30 bytes of
    // Y, then U at offset 30 and V at 39, each 3 x 3 = 9 bytes.
    const int chromaHeight = (picture.height + 1) / 2;
    *offset = data[plane] - data[0];
    *size = plane == 0 ? lines[0] * picture.height : lines[plane] * chromaHeight;
    return true;
}

// Truncation towards zero that stays defined for any float.
int TruncateToInt(float value)
{
    // NaN would fail both comparisons below and reach the cast, which is undefined for it.
    // Infinities also become 0 here instead of being clamped.
    if (!std::isfinite(value))
        return 0;
    // 2147483520 is the largest float below 2^31, so every value that passes both limits fits an
    // int.
    if (value >= 2147483520.0f)
        return 2147483520;
    if (value <= -2147483520.0f)
        return -2147483520;
    return static_cast<int>(value);
}

}  // namespace

const uint8_t* VXMedia::GetPicturePlane(int plane) const
{
    const VXPicture picture = mPictures.Acquire();
    ptrdiff_t offset = 0;
    int size = 0;
    if (!Yuv420Plane(picture, plane, &offset, &size))
        return nullptr;
    // The hold taken above ends on return, so the pointer does not keep the picture alive or
    // unchanged. Use it on the decode thread before the next decode, and ask for the plane's size
    // in that same span, since each call looks up the current picture anew.
    return picture.data.get() + offset;
}

int VXMedia::GetPicturePlaneSize(int plane) const
{
    const VXPicture picture = mPictures.Acquire();
    ptrdiff_t offset = 0;
    int size = 0;
    return Yuv420Plane(picture, plane, &offset, &size) ? size : 0;
}

const uint8_t* VXMedia::GetYuvPlane(int) const { return nullptr; }
int VXMedia::GetYuvSize() const { return 0; }
int VXMedia::GetYuvWidth() const { return 0; }
int VXMedia::GetYuvHeight() const { return 0; }

// ---- circle, wall mode, view state ----

void VXMedia::GetCircleParameter(float* centerX, float* centerY, float* radius) const
{
    // All three values are copied under one lock; a caller may pass null for those it does not
    // want.
    std::lock_guard<std::mutex> lock(mCircleMutex);
    if (centerX)
        *centerX = static_cast<float>(mCenterX);
    if (centerY)
        *centerY = static_cast<float>(mCenterY);
    if (radius)
        *radius = static_cast<float>(mRadius);
}

void VXMedia::UpdateCircleParameter(int radius, int centerX, int centerY)
{
    printf("UpdateCircleParameter radius=%d x=%d y=%d\n", radius, centerX, centerY);
    // Taken after the printing, so slow console output does not hold up readers of the circle.
    std::lock_guard<std::mutex> lock(mCircleMutex);
    mRadius = radius;
    mCenterX = centerX;
    mCenterY = centerY;
    // A circle the device gave is kept; only a measured one is measured again.
    mCircleFromDevice = radius != 0;
}

void VXMedia::UpdateCircleParameter(int radius, int centerX, int centerY, int wallMode)
{
    // The call takes and releases the circle lock itself, and that mutex is not recursive, so it
    // must not be held here. The wall mode follows separately: a reader may briefly see the new
    // circle with the old mode.
    UpdateCircleParameter(radius, centerX, centerY);
    if (wallMode >= 0)
        mWallMode.store(wallMode);
}

bool VXMedia::HasCircleParameter() const
{
    std::lock_guard<std::mutex> lock(mCircleMutex);
    return mRadius > 0;
}

void VXMedia::SetCircleParameter(uint8_t fromDevice, float centerX, float centerY, float radius, int wallMode)
{
    {
        std::lock_guard<std::mutex> lock(mCircleMutex);
        mCenterX = TruncateToInt(centerX);
        mCenterY = TruncateToInt(centerY);
        mRadius = TruncateToInt(radius);
        // Tests the truncated radius: 0.4 from the device becomes 0 and does not count as a device
        // circle.
        mCircleFromDevice = fromDevice && mRadius != 0;
    }
    if (wallMode >= 0)
        mWallMode.store(wallMode);
}

int VXMedia::GetWallMode() const { return mWallMode.load(); }

void VXMedia::SetViewState(uint8_t state) { mViewState.store(state); }
uint8_t VXMedia::GetViewState() const { return mViewState.load(); }

// The body's leading :: selects the free function. Without it the name would find this member and
// call itself forever.
void VXMedia::AdjustCropBox(int* left, int* right, int* top, int* bottom, int height, int width)
{
    ::AdjustCropBox(left, right, top, bottom, height, width);
}
