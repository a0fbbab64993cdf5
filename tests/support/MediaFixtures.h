#pragma once
// Test media made at test time with libavcodec: short H.264/H.265 clips of a
// synthetic scene, ADTS AAC of a tone, and a plain FFmpeg reference decoder.
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

enum class Scene {
    Pattern,  // gradients and a moving square
    Fisheye,  // a bright textured disc on black (see ClipSpec::disc*)
    Dark,     // uniform dark grey: no sample above 130 anywhere
};

struct ClipSpec {
    AVCodecID codec = AV_CODEC_ID_H264;
    int width = 176;
    int height = 144;
    int frames = 3;
    int gop = 250;  // frames from one key frame to the next
    AVPixelFormat pixelFormat = AV_PIX_FMT_YUV420P;
    Scene scene = Scene::Pattern;
    int discX = 0, discY = 0, discRadius = 0;  // Scene::Fisheye
    AVRational frameRate = {25, 1};
    // False: the parameter sets carry no timing (H.265 only: x264 always writes it).
    bool timingInParameterSets = true;
};

struct EncodedFrame {
    std::vector<uint8_t> bytes;  // Annex B
    bool key = false;
};

// Encodes the clip (ultrafast, zero latency: one packet per picture, in-band
// parameter sets on key frames). Empty on failure (the test should fail then).
std::vector<EncodedFrame> EncodeClip(const ClipSpec& spec);

class VXMedia;
// The decode thread's two calls for one frame: InitVideoDecoder with a key frame
// (its result), DecodeVideo with frame type 1 for key frames, 2 for others.
int OpenWith(VXMedia& media, AVCodecID codec, const EncodedFrame& key, AVPixelFormat format = AV_PIX_FMT_RGBA);
int Decode(VXMedia& media, const EncodedFrame& frame);

// Decodes packets with a plain FFmpeg loop and converts every picture to RGBA at its
// own size with the bicubic scaler. Each entry: width, height, pixels.
struct RgbaPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};
std::vector<RgbaPicture> ReferenceDecode(AVCodecID codec, const std::vector<EncodedFrame>& frames);
// Mean absolute difference of two pictures' bytes; 255 when their lengths differ or
// they are empty.
double MeanByteDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// A tone as ADTS AAC (LC) frames at the given rate and channel count.
std::vector<std::vector<uint8_t>> EncodeAdtsTone(int sampleRate, int channels, int frames);

// Prepends Annex B NAL units (each given without start code) to a frame.
std::vector<uint8_t> PrependNalUnits(const std::vector<std::vector<uint8_t>>& units, const std::vector<uint8_t>& frame);

// A fresh empty directory under the system temp dir, removed by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return mPath; }
    std::string File(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

// Reads a PNG file as RGB24 (width, height, pixels). False when it does not decode.
bool ReadPngRgb(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgb);
