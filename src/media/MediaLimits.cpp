/*
 * Range checks on frames and picture sizes, plus a build-time check that the padding constant
 * still equals the one in FFmpeg's headers.
 */
#include "media/MediaLimits.h"

extern "C" {
#include <libavcodec/defs.h>
}

static_assert(kEncodedFramePadding == AV_INPUT_BUFFER_PADDING_SIZE, "FFmpeg's input padding changed");

bool IsAcceptableFrame(const uint8_t* data, int length)
{
    return data != nullptr && length > 0 && length <= kMaxEncodedFrameBytes;
}

bool IsAcceptablePictureSize(int width, int height)
{
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide;
}
