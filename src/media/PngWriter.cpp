#include "media/PngWriter.h"

#include "media/AvPtr.h"
#include "media/MediaLimits.h"
#include "media/OutputFile.h"
#include "media/PackedPicture.h"

#include <cerrno>
#include <cstdio>

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

AvFramePtr AllocFrame(AVPixelFormat format, int width, int height)
{
    AvFramePtr frame(av_frame_alloc());
    if (!frame)
        return nullptr;
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    return frame;
}

AvFramePtr ConvertToRgb24(const uint8_t* src, int srcWidth, int srcHeight, AVPixelFormat srcFormat,
                          int width, int height)
{
    // The scaler reads its input in whole blocks too: the packed picture is copied
    // into a frame of FFmpeg's own first, whose rows and end carry its padding.
    uint8_t* srcData[4] = {};
    int srcLines[4] = {};
    AvFramePtr input = AllocFrame(srcFormat, srcWidth, srcHeight);
    if (!input || !PackedPicturePlanes(srcFormat, srcWidth, srcHeight, src, srcData, srcLines))
        return nullptr;
    av_image_copy(input->data, input->linesize, const_cast<const uint8_t**>(srcData), srcLines, srcFormat, srcWidth,
                  srcHeight);
    AvFramePtr rgb = AllocFrame(AV_PIX_FMT_RGB24, width, height);
    if (!rgb)
        return nullptr;
    SwsContextPtr converter(sws_getContext(srcWidth, srcHeight, srcFormat, width, height, AV_PIX_FMT_RGB24,
                                           SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!converter)
        return nullptr;
    const int rows = sws_scale(converter.get(), input->data, input->linesize, 0, srcHeight, rgb->data, rgb->linesize);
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

bool WriteWholeFile(const char* fileName, const uint8_t* data, size_t size)
{
    OutputFile file;
    if (!file.Open(fileName)) {
        printf("WritePNG: %s: %s\n", fileName, file.Error().c_str());
        return false;
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(file.Fd(), data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            file.Discard();  // a partial picture, or the existing file left as it was
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return file.Commit();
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
