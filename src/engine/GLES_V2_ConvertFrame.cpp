/*
 * Converts a picture by way of two FFmpeg frames: the caller's planes are copied into the source
 * frame, the scaler fills the target frame, and its rows are then packed into the caller's buffer.
 * That last copy comes after every check, so a failure leaves the output as it was.
 */
#include "engine/GLES_V2_ConvertFrame.h"

#include "media/AvPtr.h"
#include "media/MediaLimits.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace {

// A frame of FFmpeg's own allocation (aligned, padded), so the scaler's block reads and
// writes stay inside memory it asked for; the caller's planes are copied in and out.
AvFramePtr NewFrame(AVPixelFormat format, int width, int height)
{
    AvFramePtr frame(av_frame_alloc());
    if (!frame) {
        return nullptr;
    }
    // Format and size must be set before the buffer request, which works out the planes from them.
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        return nullptr;
    }
    return frame;
}

void CopyPlane(uint8_t* to, int toStride, const uint8_t* from, int fromStride, int rowBytes, int rows)
{
    for (int r = 0; r < rows; ++r) {
        // Copying row by row lets the two strides differ; padding beyond rowBytes is neither read
        // nor written.
        std::memcpy(to + static_cast<size_t>(r) * toStride, from + static_cast<size_t>(r) * fromStride, rowBytes);
    }
}

}  // namespace

int GLES_V2_ConvertFrame(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride, int uvStride, int width,
                         int height, uint8_t* rgba, int rgbaLength)
{
    if (!y || !u || !v || !rgba || !IsAcceptablePictureSize(width, height)) {
        return -1;
    }
    // Rounding up keeps the last odd column and row: a 5 x 3 picture has 3 x 2 chroma samples.
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    if (yStride < width || uvStride < chromaWidth || static_cast<int64_t>(width) * height * 4 > rgbaLength) {
        return -1;
    }
    AvFramePtr source = NewFrame(AV_PIX_FMT_YUV420P, width, height);
    AvFramePtr target = NewFrame(AV_PIX_FMT_RGBA, width, height);
    SwsContextPtr scaler(sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_RGBA,
                                        SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!source || !target || !scaler) {
        return -1;
    }
    CopyPlane(source->data[0], source->linesize[0], y, yStride, width, height);
    CopyPlane(source->data[1], source->linesize[1], u, uvStride, chromaWidth, chromaHeight);
    CopyPlane(source->data[2], source->linesize[2], v, uvStride, chromaWidth, chromaHeight);
    // The scaler returns the number of rows it wrote, so anything but the full height counts as a
    // failure.
    if (sws_scale(scaler.get(), source->data, source->linesize, 0, height, target->data, target->linesize) != height) {
        return -1;
    }
    // The target's rows may be padded, while the output stride of width * 4 leaves no gaps.
    CopyPlane(rgba, width * 4, target->data[0], target->linesize[0], width * 4, height);
    return 0;
}
