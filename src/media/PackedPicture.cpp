/*
 * Lays out, allocates and fills pictures without row padding, using FFmpeg's image helpers with an
 * alignment of 1. Convert describes the destination planes, gets a scaler that fits the request,
 * and then either scales in place or goes through the staging frame, depending on IsAligned. The
 * scaler and the staging frame are kept between calls, so a run of pictures with the same sizes,
 * formats and filter reuses both.
 */
#include "media/PackedPicture.h"

#include "media/MediaLimits.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace {

// A CPU that wants more than kPictureAlign raises the limit for both the direct path and the
// staging frame.
int Align()
{
    return std::max<int>(kPictureAlign, static_cast<int>(av_cpu_max_align()));
}

// An RGBA row 360 pixels wide has 1440 bytes, 32 more than a multiple of 64, so it fails; 368
// pixels make 1472 bytes, exactly 23 blocks, and pass. Unused planes are null and are skipped.
bool IsAligned(const uint8_t* const data[4], const int lines[4], int align)
{
    for (int i = 0; i < 4; ++i) {
        if (!data[i])
            continue;
        if (reinterpret_cast<uintptr_t>(data[i]) % static_cast<uintptr_t>(align) != 0 || lines[i] % align != 0)
            return false;
    }
    return true;
}

}  // namespace

int PackedPictureSize(AVPixelFormat format, int width, int height)
{
    if (!IsAcceptablePictureSize(width, height))
        return 0;
    // Chroma edges round up: a 5x3 YUV420P picture takes 15 bytes of luma and two 3x2 planes, 27
    // in all. FFmpeg's negative error codes become 0 below.
    const int size = av_image_get_buffer_size(format, width, height, 1);
    return size > 0 ? size : 0;
}

bool PackedPicturePlanes(AVPixelFormat format, int width, int height, const uint8_t* base, uint8_t* data[4],
                         int lines[4])
{
    if (!base || PackedPictureSize(format, width, height) <= 0)
        return false;
    return av_image_fill_arrays(data, lines, base, format, width, height, 1) >= 0;
}

// Memory from av_malloc has to go back through av_free, not delete[].
void AvFreeDeleter::operator()(uint8_t* p) const { av_free(p); }

AvBytesPtr AllocPackedPicture(int size)
{
    // The upper bound keeps size plus padding within an int.
    if (size <= 0 || size > INT32_MAX - kPictureTailPadding)
        return nullptr;
    AvBytesPtr bytes(static_cast<uint8_t*>(av_malloc(static_cast<size_t>(size) + kPictureTailPadding)));
    // Only the tail is zeroed; the picture bytes are uninitialised until a conversion fills them.
    if (bytes)
        memset(bytes.get() + size, 0, kPictureTailPadding);
    return bytes;
}

PackedPictureConverter::PackedPictureConverter() = default;
PackedPictureConverter::~PackedPictureConverter() = default;

void PackedPictureConverter::Reset()
{
    mScaler.reset();
    mStaging.reset();
}

// The returned frame stays owned by mStaging and is replaced when a different size or format is
// asked for.
AVFrame* PackedPictureConverter::Staging(AVPixelFormat format, int width, int height)
{
    AVFrame* staging = mStaging.get();
    if (staging && staging->width == width && staging->height == height && staging->format == format)
        return staging;
    mStaging.reset(av_frame_alloc());
    staging = mStaging.get();
    if (!staging)
        return nullptr;
    staging->format = format;
    staging->width = width;
    staging->height = height;
    // The format and size must be set before this call, which derives the plane layout from them.
    if (av_frame_get_buffer(staging, Align()) < 0) {
        mStaging.reset();
        return nullptr;
    }
    return staging;
}

bool PackedPictureConverter::Convert(const AVFrame* frame, uint8_t* dst, AVPixelFormat format, int width, int height,
                                     ScaleFilter filter)
{
    if (!frame)
        return false;
    return Convert(frame->data, frame->linesize, frame->width, frame->height,
                   static_cast<AVPixelFormat>(frame->format), dst, format, width, height, filter);
}

bool PackedPictureConverter::Convert(const uint8_t* const srcData[4], const int srcLines[4], int srcWidth,
                                     int srcHeight, AVPixelFormat srcFormat, uint8_t* dst, AVPixelFormat format,
                                     int width, int height, ScaleFilter filter)
{
    if (!srcData || !srcLines || !dst || !IsAcceptablePictureSize(srcWidth, srcHeight))
        return false;
    uint8_t* dstData[4] = {};
    int dstLines[4] = {};
    if (!PackedPicturePlanes(format, width, height, dst, dstData, dstLines))
        return false;
    const int flags = filter == ScaleFilter::Area ? SWS_AREA : filter == ScaleFilter::Bilinear ? SWS_BILINEAR : SWS_BICUBIC;
    // sws_getCachedContext either returns the context it was given or frees it and makes another.
    // Ownership is therefore released first; keeping it in mScaler would free the old context
    // twice.
    SwsContext* scaler = sws_getCachedContext(mScaler.release(), srcWidth, srcHeight, srcFormat, width, height,
                                              format, flags, nullptr, nullptr, nullptr);
    mScaler.reset(scaler);
    if (!scaler)
        return false;
    if (IsAligned(dstData, dstLines, Align()))
        return sws_scale(scaler, srcData, srcLines, 0, srcHeight, dstData, dstLines) == height;
    AVFrame* staging = Staging(format, width, height);
    if (!staging || sws_scale(scaler, srcData, srcLines, 0, srcHeight, staging->data, staging->linesize) != height)
        return false;
    // Copies just the picture bytes of each row, leaving the staging frame's row padding behind.
    av_image_copy(dstData, dstLines, const_cast<const uint8_t**>(staging->data), staging->linesize, format, width,
                  height);
    return true;
}
