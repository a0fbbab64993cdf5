/*
 * Turns a packed picture into a PNG file: it is copied into a padded frame, converted and scaled
 * to RGB24, encoded to a single packet in memory and then written through OutputFile. The file is
 * opened last, so a failed conversion or encoding leaves the disk untouched. Intermediate results
 * are owned by smart pointers, which lets each step return null early without cleanup. PngLog
 * decides whether details are printed; it does not affect the result.
 */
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
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// av_frame_get_buffer reads the format and size from the frame, so they are set first. Its
// alignment argument of 0 lets FFmpeg choose one for the CPU.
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
    // srcData and srcLines are a view into src, not a copy; the pixels move in av_image_copy
    // below.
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
    // sws_scale returns the number of rows written, so anything but the full height, including a
    // negative error, counts as failure.
    if (rows != height)
        return nullptr;
    return rgb;
}

void PrintEncoder(const AVCodec* encoder, int width, int height)
{
    printf("encoder name:%s, id:%d, type:%d\n", encoder->name, int(encoder->id), int(encoder->type));
    printf("encoder pix_fmts:");
    // The list ends with AV_PIX_FMT_NONE and may be null when the encoder states no formats.
    for (const AVPixelFormat* f = encoder->pix_fmts; f && *f != AV_PIX_FMT_NONE; ++f) {
        const char* name = av_get_pix_fmt_name(*f);
        printf(" %s", name ? name : "?");
    }
    printf("\n");
    printf("encoder size:%dx%d\n", width, height);
}

AvPacketPtr EncodePng(const AVFrame* rgb, PngLog log)
{
    // The encoder is opened for the frame's own size and for RGB24, the format ConvertToRgb24
    // produces; a frame in another format would not match it.
    AvCodecContextPtr ctx = OpenPngEncoder(rgb->width, rgb->height, log);
    if (!ctx)
        return nullptr;
    AvPacketPtr packet(av_packet_alloc());
    // The null frame tells the encoder that no more input follows, so it hands out the picture's
    // packet instead of asking for another frame.
    if (!packet || avcodec_send_frame(ctx.get(), rgb) < 0 || avcodec_send_frame(ctx.get(), nullptr) < 0)
        return nullptr;
    if (avcodec_receive_packet(ctx.get(), packet.get()) < 0 || packet->size <= 0)
        return nullptr;
    // The packet owns its data, so it remains valid after ctx is freed on return.
    return packet;
}

bool WriteWholeFile(const char* fileName, const uint8_t* data, size_t size, PngLog log)
{
    OutputFile file;
    if (!file.Open(fileName)) {
        if (log == PngLog::Verbose)
            printf("WritePNG: %s: %s\n", fileName, file.Error().c_str());
        return false;
    }
    size_t done = 0;
    // write may take less than it was offered. If 4096 of 10000 bytes are accepted, the next round
    // offers the remaining 5904 from offset 4096.
    while (done < size) {
        const ssize_t n = write(file.Fd(), data + done, size - done);
        // A signal that arrives before any byte is written is not an error, so the same range is
        // tried again.
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 is treated as failure too, since retrying without progress could loop
        // forever.
        if (n <= 0) {
            file.Discard();  // a partial picture, or the existing file left as it was
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Success is known only here: closing can still report a write error, and an existing file is
    // replaced at this point.
    return file.Commit();
}

}  // namespace

// Returns a context that is already open and takes RGB24 frames of exactly this size, or null if a
// step fails. The caller owns it.
AvCodecContextPtr OpenPngEncoder(int width, int height, PngLog log)
{
    const bool verbose = log == PngLog::Verbose;
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (!encoder) {
        if (verbose)
            printf("avcodec_find_encoder fail..");
        return nullptr;
    }
    AvCodecContextPtr ctx(avcodec_alloc_context3(encoder));
    if (!ctx) {
        if (verbose)
            printf("avcodec_alloc_context3 fail..");
        return nullptr;
    }
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = AV_PIX_FMT_RGB24;
    // Level 0 makes zlib store the data uncompressed, which gives larger files for less encoding
    // time.
    ctx->compression_level = 0;
    // Every picture, the small ones too, gets this time base: FFmpeg does not open a
    // video encoder without one, although a single picture has no timing.
    ctx->time_base = AVRational{100, 25};
    if (verbose)
        PrintEncoder(encoder, width, height);
    const int opened = avcodec_open2(ctx.get(), encoder, nullptr);
    if (opened < 0) {
        if (verbose)
            printf("avcodec_open2 fail..%d\n", opened);
        return nullptr;
    }
    return ctx;
}

// Returns 0 once the file is committed and -1 for bad arguments or a failure in any step. src must
// hold a whole packed picture of srcWidth x srcHeight, as its length is not passed and cannot be
// checked.
int WritePictureAsPng(const uint8_t* src, int srcWidth, int srcHeight, AVPixelFormat srcFormat,
                      int width, int height, const char* fileName, PngLog log)
{
    if (!src || !fileName || !fileName[0] || !IsAcceptablePictureSize(srcWidth, srcHeight) ||
        !IsAcceptablePictureSize(width, height))
        return -1;
    AvFramePtr rgb = ConvertToRgb24(src, srcWidth, srcHeight, srcFormat, width, height);
    if (!rgb)
        return -1;
    AvPacketPtr packet = EncodePng(rgb.get(), log);
    if (!packet)
        return -1;
    if (log == PngLog::Verbose)
        printf("WritePNG:%s\n", fileName);
    return WriteWholeFile(fileName, packet->data, static_cast<size_t>(packet->size), log) ? 0 : -1;
}
