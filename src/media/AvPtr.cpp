/*
 * Frees FFmpeg objects for the owning pointers; the FFmpeg headers are needed here only. Functions
 * taking a double pointer null the deleter's own copy, not the caller's variable.
 */
#include "media/AvPtr.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

void AvCodecContextDeleter::operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
void AvFrameDeleter::operator()(AVFrame* p) const { av_frame_free(&p); }
void AvPacketDeleter::operator()(AVPacket* p) const { av_packet_free(&p); }
void SwsContextDeleter::operator()(SwsContext* p) const { sws_freeContext(p); }
void SwrContextDeleter::operator()(SwrContext* p) const { swr_free(&p); }
