/*
 * Turns a decoded picture into the RGBA bytes that CopyPicture hands out, optionally cut to the
 * circle found in it. ConvertPicture is the entry: with cropping on, it has FindCrop fix the box
 * once, through TestCircleRound, and reuses that box for later pictures until the next Open. The
 * box members belong to the player thread, while the sizes derived from them are atomics for the
 * getters. The output buffer is written under mPictureMutex.
 */
#include "media/AVFilePlayer.h"

#include "media/CircleScan.h"
#include "media/PackedPicture.h"

#include <algorithm>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kCircleThreshold = 80;
constexpr double kWideRatio = 1.28;

}  // namespace

bool AVFilePlayer::TestCircleRound(const AVFrame* frame, int* left, int* right, int* top, int* bottom,
                                   uint8_t threshold) const
{
    if (!frame || !left || !right || !top || !bottom || frame->width <= 0 || frame->height <= 0)
        return false;
    const AVFrame* yuv = frame;
    AvFramePtr converted;
    if (frame->format != AV_PIX_FMT_YUV420P) {
        converted.reset(av_frame_alloc());
        if (!converted)
            return false;
        converted->format = AV_PIX_FMT_YUV420P;
        converted->width = frame->width;
        converted->height = frame->height;
        if (av_frame_get_buffer(converted.get(), 0) < 0)
            return false;
        // Input and output sizes are equal, so only the pixel format changes and the box found
        // needs no scaling back to the source picture.
        SwsContextPtr toYuv(sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                           frame->width, frame->height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                                           nullptr, nullptr));
        if (!toYuv)
            return false;
        sws_scale(toYuv.get(), frame->data, frame->linesize, 0, frame->height, converted->data, converted->linesize);
        yuv = converted.get();
    }
    LumaPlane plane;
    if (!LumaPlaneOf(yuv, &plane))
        return false;
    // Both sizes are 0 until an Open has stored them; the picture's own size then bounds the scan.
    const bool opened = mCodecWidth.load() > 0 && mCodecHeight.load() > 0;
    const CircleBox box = ScanCircleBox(plane, opened ? mCodecWidth.load() : frame->width,
                                        opened ? mCodecHeight.load() : frame->height, threshold);
    *left = box.left;
    *right = box.right;
    *top = box.top;
    *bottom = box.bottom;
    return true;
}

void AVFilePlayer::AdjustCropBox(int* left, int* right, int* top, int* bottom, int height, int width)
{
    ::AdjustCropBox(left, right, top, bottom, height, width);
}

// Fails only when the picture cannot be scanned. mCropFound then stays false and ConvertPicture
// tries again with the next picture.
bool AVFilePlayer::FindCrop(const AVFrame* frame)
{
    CircleBox box{};
    if (!TestCircleRound(frame, &box.left, &box.right, &box.top, &box.bottom, kCircleThreshold))
        return false;

    int cropWidth = box.right - box.left;
    int cropHeight = box.bottom - box.top;
    // Odd sizes go up to the next even number. A box from 320 to 1281 is 961 wide and becomes 962;
    // in a picture 1281 wide the limit further down brings it back to 961.
    cropWidth += cropWidth & 1;
    cropHeight += cropHeight & 1;
    // No circle found (a dark picture leaves the box inverted): the whole picture.
    if (cropWidth <= 0 || cropHeight <= 0 || box.left < 0 || box.top < 0 || box.left >= frame->width ||
        box.top >= frame->height) {
        // The box must be reset along with the size, or the inverted edges would be used as
        // offsets.
        mCropLeft = mCropTop = 0;
        cropWidth = frame->width;
        cropHeight = frame->height;
    } else {
        mCropLeft = box.left;
        mCropTop = box.top;
    }
    // The odd-size round-up may reach one past the picture's edge.
    cropWidth = std::min(cropWidth, frame->width - mCropLeft);
    cropHeight = std::min(cropHeight, frame->height - mCropTop);
    mCropRight = mCropLeft + cropWidth;
    mCropBottom = mCropTop + cropHeight;
    mCropWidth.store(cropWidth);
    mCropHeight.store(cropHeight);
    // A crop of 1280x960 has the ratio 1.33 and counts as wide; 1000x1000 has 1.0 and does not.
    mWide.store(static_cast<double>(cropWidth) / cropHeight > kWideRatio);
    mCropFound = true;
    return true;
}

// False means the picture is to be skipped. Failures before the conversion leave the last picture
// in place; a failed conversion empties it.
bool AVFilePlayer::ConvertPicture(const AVFrame* decoded)
{
    if (decoded->width <= 0 || decoded->height <= 0)
        return false;
    if (mCropEnable && !mCropFound && !FindCrop(decoded))
        return false;
    if (!mCropEnable && mCropWidth.load() > 0) {
        mCropWidth.store(0);
        mCropHeight.store(0);
    }

    // Cropping moves the plane pointers of a reference to the picture, never the
    // decoder's own frame.
    AvFramePtr view(av_frame_clone(decoded));
    if (!view)
        return false;
    int outWidth = mCodecWidth.load();
    int outHeight = mCodecHeight.load();
    if (mCropEnable) {
        // A later picture of another size keeps the crop inside itself.
        const int right = std::min(mCropRight, view->width);
        const int bottom = std::min(mCropBottom, view->height);
        if (mCropLeft >= right || mCropTop >= bottom)
            return false;
        // The crop fields hold the pixels to remove at each edge, not coordinates. For a picture
        // 1920 wide and a box from 240 to 1680, left and right are both 240 and 1440 columns
        // remain.
        view->crop_left = static_cast<size_t>(mCropLeft);
        view->crop_top = static_cast<size_t>(mCropTop);
        view->crop_right = static_cast<size_t>(view->width - right);
        view->crop_bottom = static_cast<size_t>(view->height - bottom);
        // Without the unaligned flag FFmpeg may round the left offset down to keep the data
        // pointers aligned, and the box would shift.
        if (av_frame_apply_cropping(view.get(), AV_FRAME_CROP_UNALIGNED) < 0)
            return false;
        // The size of the first crop stays the output size even if a smaller picture has just
        // narrowed the box, so it keeps matching GetWidth and GetHeight.
        outWidth = mCropWidth.load();
        outHeight = mCropHeight.load();
    }

    const int size = PackedPictureSize(AV_PIX_FMT_RGBA, outWidth, outHeight);
    if (size <= 0)
        return false;
    // Held through the conversion because it writes straight into mPicture; a concurrent
    // CopyPicture would otherwise see a half-written picture.
    std::lock_guard<std::mutex> lock(mPictureMutex);
    mPicture.resize(static_cast<size_t>(size));
    if (!mConverter.Convert(view.get(), mPicture.data(), AV_PIX_FMT_RGBA, outWidth, outHeight)) {
        // An empty buffer makes CopyPicture return false instead of handing out bytes of a failed
        // conversion.
        mPicture.clear();
        return false;
    }
    mPictureWidth = outWidth;
    mPictureHeight = outHeight;
    return true;
}
