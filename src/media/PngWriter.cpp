#include "media/PngWriter.h"

#include "media/AvPtr.h"
#include "media/MediaLimits.h"

#include <cstdio>

#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

AvFramePtr ConvertToRgb24(const uint8_t* src, int srcWidth, int srcHeight, AVPixelFormat srcFormat,
                          int width, int height)
{
    uint8_t* srcData[4] = {};
    int srcLines[4] = {};
    if (av_image_fill_arrays(srcData, srcLines, src, srcFormat, srcWidth, srcHeight, 1) < 0)
        return nullptr;
    AvFramePtr rgb(av_frame_alloc());
    if (!rgb)
        return nullptr;
    rgb->format = AV_PIX_FMT_RGB24;
    rgb->width = width;
    rgb->height = height;
    if (av_frame_get_buffer(rgb.get(), 0) < 0)
        return nullptr;
    SwsContextPtr converter(sws_getContext(srcWidth, srcHeight, srcFormat, width, height, AV_PIX_FMT_RGB24,
                                           SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!converter)
        return nullptr;
    const int rows = sws_scale(converter.get(), srcData, srcLines, 0, srcHeight, rgb->data, rgb->linesize);
    if (rows != height)
        return nullptr;
    return rgb;
}

AvPacketPtr EncodePng(const AVFrame* rgb)
{
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (!encoder) {
        printf("avcodec_find_encoder fail..");
        return nullptr;
    }
    AvCodecContextPtr ctx(avcodec_alloc_context3(encoder));
    if (!ctx) {
        printf("avcodec_alloc_context3 fail..");
        return nullptr;
    }
    ctx->width = rgb->width;
    ctx->height = rgb->height;
    ctx->pix_fmt = AV_PIX_FMT_RGB24;
    ctx->compression_level = 0;
    ctx->time_base = AVRational{1, 25};
    const int opened = avcodec_open2(ctx.get(), encoder, nullptr);
    if (opened < 0) {
        printf("avcodec_open2 fail..%d\n", opened);
        return nullptr;
    }
    AvPacketPtr packet(av_packet_alloc());
    if (!packet || avcodec_send_frame(ctx.get(), rgb) < 0 || avcodec_send_frame(ctx.get(), nullptr) < 0)
        return nullptr;
    if (avcodec_receive_packet(ctx.get(), packet.get()) < 0 || packet->size <= 0)
        return nullptr;
    return packet;
}

bool IsRegularFile(const char* fileName)
{
    struct stat st;
    return stat(fileName, &st) == 0 && S_ISREG(st.st_mode);
}

bool WriteWholeFile(const char* fileName, const uint8_t* data, size_t size)
{
    FILE* file = fopen(fileName, "wb");
    if (!file)
        return false;
    const bool written = fwrite(data, 1, size, file) == size;
    const bool closed = fclose(file) == 0;
    if (written && closed)
        return true;
    // Remove the partial picture; never a device or anything else that is not a file.
    if (IsRegularFile(fileName))
        remove(fileName);
    return false;
}

}  // namespace

int WritePictureAsPng(const uint8_t* src, int srcWidth, int srcHeight, AVPixelFormat srcFormat,
                      int width, int height, const char* fileName)
{
    if (!src || !fileName || !fileName[0] || !IsAcceptablePictureSize(srcWidth, srcHeight) ||
        !IsAcceptablePictureSize(width, height))
        return -1;
    AvFramePtr rgb = ConvertToRgb24(src, srcWidth, srcHeight, srcFormat, width, height);
    if (!rgb)
        return -1;
    AvPacketPtr packet = EncodePng(rgb.get());
    if (!packet)
        return -1;
    printf("WritePNG:%s\n", fileName);
    return WriteWholeFile(fileName, packet->data, static_cast<size_t>(packet->size)) ? 0 : -1;
}
