// Media frame ring buffer figures: throughput with 100 kB frames for one writer and
// one or sixteen readers, and the latency a frame picks up between the write call and
// the reader getting it. Run by hand: build/bin/bench_ringbuffer [frames]
#include "Network/connection/MediaBuffer.h"
#include "Network/wire/MediaFrameHeader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFrameBytes = 100 * 1024;

// Steady time never jumps with the wall clock, so a stamp taken on the writer's thread can be
// subtracted from a reading on a reader's thread.
int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// Each reader thread fills its own instance, and the totals are read only after the join, so no
// lock is needed.
struct ReaderResult {
    long frames = 0;
    long bytes = 0;
    std::vector<int64_t> latencies;
};

// Reads until told to stop and the buffer is empty; records the latency of each frame
// from the stamp the writer put in its first 8 bytes.
void RunReader(MediaBuffer* mb, int reader, const std::atomic<bool>* writing, ReaderResult* out, bool keepLatency)
{
    for (;;) {
        const uint8_t* data = nullptr;
        // Set afresh on every pass, because the call gets its address and the value is afterwards
        // counted as the frame's length.
        int size = kConnectionReadSize, type = 0, extra = 0;
        uint64_t ts = 0;
        int r = MB_ReadFrame(mb, reader, &data, &size, &type, &ts, &extra, nullptr);
        if (r == MB_OK) {
            int64_t stamp;
            std::memcpy(&stamp, data, sizeof(stamp));
            if (keepLatency) out->latencies.push_back(NowNs() - stamp);
            ++out->frames;
            out->bytes += size;
            // The frame is released only after the stamp has been copied out, since data points at
            // memory the reader holds until this call. A writer that meets a held frame gets
            // MB_READER_BUSY.
            MB_ReleaseReader(mb, reader);
            continue;
        }
        MB_ReleaseReader(mb, reader);
        // The flag is looked at only when a read yields no frame, so a backlog goes on being read
        // after the writer has finished.
        if (!writing->load()) break;
        std::this_thread::yield();
    }
}

// The calling thread is the writer. Readers are opened before the first write and run unpaced,
// with latency recording off so that growing vectors do not disturb the figure.
void Throughput(int readers, long frames)
{
    MediaBuffer* mb = MB_Create(kConnectionBufferSize);
    std::vector<int> ids;
    for (int i = 0; i < readers; ++i) ids.push_back(MB_OpenReader(mb));
    std::vector<uint8_t> frame(kFrameBytes, 0x5A);
    std::atomic<bool> writing{true};
    // Sized once up front, because the threads keep pointers to its elements and a later resize
    // would leave them dangling.
    std::vector<ReaderResult> results(static_cast<size_t>(readers));
    std::vector<std::thread> threads;
    for (int i = 0; i < readers; ++i) {
        threads.emplace_back(RunReader, mb, ids[size_t(i)], &writing, &results[size_t(i)], false);
    }
    long refused = 0;
    auto start = Clock::now();
    for (long n = 0; n < frames; ++n) {
        int64_t stamp = NowNs();
        std::memcpy(frame.data(), &stamp, sizeof(stamp));
        int type = n % 25 == 0 ? MEDIA_FRAME_KEY : MEDIA_FRAME_VIDEO;
        // Only a busy reader causes a retry; any other result moves on to the next frame. The
        // counter goes up per attempt, so a frame turned away three times adds 3.
        while (MB_WriteFrame(mb, frame.data(), kFrameBytes, type, uint64_t(n + 1), 0, "H264") == MB_READER_BUSY) {
            ++refused;
            std::this_thread::yield();
        }
    }
    // Taken before the readers are told to stop, so the write rate excludes the time they need to
    // drain and exit. The read rates use the longer span measured after the join.
    double writeSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    writing.store(false);
    for (auto& t : threads) t.join();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Starts at the number written, so a reader that missed frames pulls it down. With 16 readers
    // getting 20000 frames each in 2 s, totalRead is 320000 and the rate per reader is 10000
    // frames/s.
    long minRead = frames, totalRead = 0;
    for (auto& r : results) {
        minRead = std::min(minRead, r.frames);
        totalRead += r.frames;
    }
    std::printf("1 writer, %2d reader(s), %d-byte frames: write %.0f frames/s (%.0f MB/s); "
                "reads %.0f frames/s per reader (%.0f MB/s all readers); slowest reader got %ld of %ld frames; "
                "%ld writes waited for a held frame\n",
                readers, kFrameBytes, frames / writeSeconds, frames * double(kFrameBytes) / writeSeconds / 1e6,
                double(totalRead) / readers / seconds, double(totalRead) * kFrameBytes / seconds / 1e6, minRead, frames,
                refused);
    MB_Destroy(mb);
}

// Writes at a fixed pace to a single polling reader, so that the samples show the hand-over delay
// rather than queueing under full load.
void Latency(long frames, int framesPerSecond)
{
    MediaBuffer* mb = MB_Create(kConnectionBufferSize);
    int reader = MB_OpenReader(mb);
    std::vector<uint8_t> frame(kFrameBytes, 0x5A);
    std::atomic<bool> writing{true};
    ReaderResult result;
    // Reserved for one sample per frame, so the reader never reallocates in the middle of a
    // measurement.
    result.latencies.reserve(size_t(frames));
    std::thread t(RunReader, mb, reader, &writing, &result, true);
    auto next = Clock::now();
    for (long n = 0; n < frames; ++n) {
        // Each deadline is counted from the previous deadline, not from the wake-up, so late
        // wake-ups do not add up. At 500 frames/s the step is 2000 us.
        next += std::chrono::microseconds(1000000 / framesPerSecond);
        std::this_thread::sleep_until(next);
        int64_t stamp = NowNs();
        std::memcpy(frame.data(), &stamp, sizeof(stamp));
        // The result is not checked: a frame that is not accepted gives no sample, and the printed
        // count shows how many arrived.
        MB_WriteFrame(mb, frame.data(), kFrameBytes, n == 0 ? MEDIA_FRAME_KEY : MEDIA_FRAME_VIDEO, uint64_t(n + 1), 0,
                      "H264");
    }
    writing.store(false);
    t.join();
    std::vector<int64_t>& l = result.latencies;
    std::sort(l.begin(), l.end());
    if (l.empty()) {
        std::printf("latency: no frames read\n");
    } else {
        double mean = 0;
        for (int64_t v : l) mean += double(v);
        mean /= double(l.size());
        // The samples are sorted, so percentiles are plain indexes: with 2000 of them the median
        // is l[1000], p99 is l[1980] and the maximum is l[1999].
        std::printf("latency at %d frames/s, %d-byte frames, 1 reader polling: mean %.1f us, median %.1f us, "
                    "p99 %.1f us, max %.1f us (%zu frames)\n",
                    framesPerSecond, kFrameBytes, mean / 1e3, double(l[l.size() / 2]) / 1e3,
                    double(l[l.size() * 99 / 100]) / 1e3, double(l.back()) / 1e3, l.size());
    }
    MB_Destroy(mb);
}

}  // namespace

int main(int argc, char** argv)
{
    long frames = argc > 1 ? std::atol(argv[1]) : 20000;
    Throughput(1, frames);
    Throughput(16, frames);
    // Capped at 2000 frames, which is about 4 s at this pace however large the argument.
    Latency(std::min(frames, 2000L), 500);
    return 0;
}
