#include "media/MediaLimits.h"

bool IsAcceptableFrame(const uint8_t* data, int length)
{
    return data != nullptr && length > 0 && length <= kMaxEncodedFrameBytes;
}

bool IsAcceptablePictureSize(int width, int height)
{
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide;
}
