#pragma once
// Test helper: decodes the simulator's video with FFmpeg and reads back the 16-bit
// frame counter that every simulated picture carries (16 blocks of 16 x 16 luma
// pixels along the top edge, bit 15 first, bright for 1).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace devicesim_test {

class CounterDecoder {
public:
    explicit CounterDecoder(bool hevc);
    ~CounterDecoder();
    // Decodes one access unit; appends the counter of every picture that comes out.
    // False when FFmpeg refuses the data.
    bool decode(const uint8_t* data, size_t size, std::vector<int>* counters);
    int width() const { return width_; }
    int height() const { return height_; }
    // Luma of the last picture at (x, y).
    int lumaAt(int x, int y) const;

private:
    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> lastLuma_;
};

// Reads the counter from a luma plane (threshold halfway between the two levels).
int readCounter(const uint8_t* luma, int stride);

}  // namespace devicesim_test
