#pragma once
// Helpers of the recorder tests: a G.711 tone, a report of a written file read back
// with libavformat and libavcodec.
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/rational.h>
}

// count samples of a 400 Hz tone at 8000 Hz, G.711 A-law (ulaw false) or mu-law.
std::vector<uint8_t> G711Tone(int count, bool ulaw, int firstSample = 0);

struct StreamReport {
    AVCodecID codec = AV_CODEC_ID_NONE;
    int packets = 0;
    int keyPackets = 0;
    bool firstIsKey = false;
    std::vector<double> pts;   // seconds, in file order
    double end = 0;            // seconds: last pts + its duration
    int decodedSamples = 0;    // audio: samples out of the decoder
    int decodedFrames = 0;     // video: pictures out of the decoder
    int decodeErrors = 0;      // packets the decoder refused, and pictures it flagged corrupt
    int sampleRate = 0;        // audio, as the container declares it
    int extradataSize = 0;     // the codec configuration the container carries
    std::vector<uint8_t> extradata;
    int64_t bitRate = 0;       // as the container declares it
    int64_t bytes = 0;         // of all its packets
    double firstSound = -1;    // audio: seconds of the first sample above a tenth of full scale
    AVRational frameRate = {0, 1};    // video: the rate the demuxer reads (r_frame_rate)
    AVRational averageRate = {0, 1};  // video: frames over duration (avg_frame_rate)
};

struct FileReport {
    bool opened = false;
    std::string format;        // the demuxer's name ("mov,mp4,..." or "avi")
    StreamReport video;
    StreamReport audio;
};

// Demuxes every packet and decodes both streams.
FileReport ReadRecording(const std::string& path);

// What the ffmpeg program says when it decodes the whole file (-v error): its errors,
// empty for a file that decodes cleanly.
std::string FfmpegDecodeErrors(const std::string& path);

// Bytes that end right where an unreadable page begins: any read past them faults at
// once (FFmpeg's own code is invisible to the sanitizers, a fault is not).
class GuardedBytes {
public:
    explicit GuardedBytes(const std::vector<uint8_t>& bytes);
    ~GuardedBytes();
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    const uint8_t* data() const { return mData; }
    int size() const { return mSize; }

private:
    uint8_t* mMap = nullptr;
    size_t mMapSize = 0;
    const uint8_t* mData = nullptr;
    int mSize = 0;
};

bool FileExists(const std::string& path);
std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
