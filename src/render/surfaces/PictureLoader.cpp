/*
 * Turns a picture file into a GL texture in one pass: open the file, pick a video stream, open its
 * decoder, decode one packet, convert the frame to RGBA and upload it. Each step needs the result
 * of the one before, and a step that fails after the open jumps to one cleanup block at the end.
 * The texture name stays 0 until the upload itself succeeds.
 */
#include "render/surfaces/PictureLoader.h"

#include "render/surfaces/PictureUpload.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <vector>

namespace {

// Decodes the one packet and takes the picture it gives, if any.
bool DecodeOne(AVCodecContext* codec, AVPacket* packet, AVFrame* frame)
{
    if (avcodec_send_packet(codec, packet) < 0) {
        std::printf("Decode Error.\n");
        return false;
    }
    // Any result but 0 counts as no picture, including AVERROR(EAGAIN) from a decoder that wants
    // more packets first; no second packet or flush follows.
    if (avcodec_receive_frame(codec, frame) == 0) {
        return true;
    }
    std::printf("not got picture!\n");
    return false;
}

}  // namespace

GLuint LoadPictureTexture(const char* path, int* width, int* height)
{
    if (!path || !width || !height) {
        return 0;
    }
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path, nullptr, nullptr) != 0) {
        return 0;
    }
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    GLuint texture = 0;
    // The body runs once; break is the jump to the shared cleanup below, with texture still 0.
    do {
        if (!packet || !frame) {
            break;
        }
        if (avformat_find_stream_info(input, nullptr) < 0) {
            std::printf("Couldn't find stream information.\n");
            break;
        }
        int stream = -1;
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                // The search goes on after a match, so the last video stream wins: audio, video,
                // video gives index 2.
                stream = static_cast<int>(i);
            }
        }
        if (stream < 0) {
            std::printf("Didn't find a video stream.\n");
            break;
        }
        const AVCodecParameters* par = input->streams[stream]->codecpar;
        const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
        if (!decoder) {
            std::printf("Codec not found.\n");
            break;
        }
        codec = avcodec_alloc_context3(decoder);
        if (!codec || avcodec_parameters_to_context(codec, par) < 0 || avcodec_open2(codec, decoder, nullptr) < 0) {
            std::printf("Could not open codec.\n");
            break;
        }
        *width = codec->width;
        *height = codec->height;
        // Checked before decoding, so a refused size costs no decode or conversion. *width and
        // *height are already set here, even when the result is 0.
        if (!IsUploadablePicture(codec->width, codec->height, GL_RGBA)) {
            break;
        }
        bool got = false;
        if (av_read_frame(input, packet) < 0) {
            std::printf("not got picture!\n");
        } else if (packet->stream_index != stream) {
            // Another stream's packet holds no picture of this one; the video decoder is
            // not handed its bytes.
            std::printf("not got picture!\n");
        } else {
            got = DecodeOne(codec, packet, frame);
        }
        // The packet still belongs to this function after the decoder has been given it, so its
        // data is released whichever branch ran.
        av_packet_unref(packet);
        // The caller has already been given the codec's size, so a frame of any other size is
        // refused.
        if (!got || frame->width != codec->width || frame->height != codec->height) {
            break;
        }
        // Source and target sizes are equal, so this changes only the pixel format.
        SwsContext* sws = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                         frame->width, frame->height, AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr, nullptr,
                                         nullptr);
        if (!sws) {
            break;
        }
        std::vector<uint8_t> rgba(static_cast<size_t>(frame->width) * frame->height * 4);
        uint8_t* planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
        // Packed RGBA uses a single plane: a 1920 x 1080 frame has a stride of 7680 bytes and
        // fills 8294400 bytes.
        int strides[4] = {frame->width * 4, 0, 0, 0};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
        sws_freeContext(sws);
        texture = CreatePictureTexture(frame->width, frame->height, GL_RGBA, rgba.data());
    } while (false);
    // These FFmpeg calls accept null objects, so the cleanup works from whichever step broke off.
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&input);
    return texture;
}
