/*
 * Feeds encoded video to FFmpeg one packet at a time and turns each picture that comes out into
 * the number painted along its top edge. The constructor allocates one context, frame and packet,
 * which decode reuses from call to call. The size and luma of the newest picture stay behind for
 * lumaAt.
 */
#include "CounterDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace devicesim_test {

int readCounter(const uint8_t* luma, int stride)
{
    int value = 0;
    for (int bit = 0; bit < 16; ++bit) {
        // Samples the middle of each block: row 8, columns 8, 24 and so on to 248, so the plane
        // needs at least 249 columns and 9 rows. Only blocks 13 and 15 bright gives binary 101,
        // which is 5.
        const int x = bit * 16 + 8, y = 8;
        value = value << 1 | (luma[y * stride + x] > 125 ? 1 : 0);
    }
    return value;
}

CounterDecoder::CounterDecoder(bool hevc)
{
    const AVCodec* codec = avcodec_find_decoder(hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    ctx_ = avcodec_alloc_context3(codec);
    // Frame threading would hold pictures back for later calls; one thread rules it out.
    ctx_->thread_count = 1;
    avcodec_open2(ctx_, codec, nullptr);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
}

CounterDecoder::~CounterDecoder()
{
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&ctx_);
}

bool CounterDecoder::decode(const uint8_t* data, size_t size, std::vector<int>* counters)
{
    if (av_new_packet(packet_, int(size)) < 0)
        return false;
    // av_new_packet has added the padding behind the data that FFmpeg's bitstream readers may run
    // into.
    std::copy(data, data + size, packet_->data);
    const int rc = avcodec_send_packet(ctx_, packet_);
    av_packet_unref(packet_);
    if (rc < 0)
        return false;
    while (avcodec_receive_frame(ctx_, frame_) == 0) {
        width_ = frame_->width;
        height_ = frame_->height;
        counters->push_back(readCounter(frame_->data[0], frame_->linesize[0]));
        // Rows are copied without the stride's padding, so lumaAt can index by width_ alone.
        lastLuma_.resize(size_t(width_) * height_);
        for (int y = 0; y < height_; ++y)
            std::copy(frame_->data[0] + y * frame_->linesize[0],
                      frame_->data[0] + y * frame_->linesize[0] + width_, lastLuma_.begin() + y * width_);
        av_frame_unref(frame_);
    }
    return true;
}

int CounterDecoder::lumaAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return -1;
    return lastLuma_[size_t(y) * width_ + x];
}

}  // namespace devicesim_test
