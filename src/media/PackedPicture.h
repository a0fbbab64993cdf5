#pragma once
// Pictures with tightly packed rows (no padding between rows), as the GL upload, the
// PNG writer and the picture callbacks take them, and the one way this code converts
// a decoded frame into such a picture.
//
// Why a helper: FFmpeg's scaler writes whole SIMD blocks. Given a destination whose
// rows are not a multiple of its block size (an RGBA picture 8 pixels more than a
// multiple of 16 wide: 8, 24, 360, 600, 856, 1080, ...), it writes up to a block past
// the end of every row, and past the end of the buffer on the last row. Sanitizers do
// not see it (the writer is uninstrumented assembly). PackedPictureConverter therefore
// converts straight into the packed picture only when every plane starts and every row
// ends on kPictureAlign; any other picture is converted into an aligned frame of
// FFmpeg's own and copied row by row.
//
// Threads: a converter belongs to one thread at a time; the free functions keep no state.
#include "media/AvPtr.h"

#include <cstdint>
#include <memory>

extern "C" {
#include <libavutil/pixfmt.h>
struct AVFrame;
}

// Alignment of plane starts and row sizes that the scaler may write to directly.
constexpr int kPictureAlign = 64;
// Bytes kept after a packed picture in buffers from AllocPackedPicture: FFmpeg's
// readers of a picture (the scaler's input side) may read a block past its last pixel.
constexpr int kPictureTailPadding = 2 * kPictureAlign;

// Bytes of a packed width x height picture of format; 0 for a size outside
// IsAcceptablePictureSize or a format FFmpeg does not know.
int PackedPictureSize(AVPixelFormat format, int width, int height);

// Fills data/lines with the planes of a packed picture at base. False as above.
bool PackedPicturePlanes(AVPixelFormat format, int width, int height, const uint8_t* base, uint8_t* data[4],
                         int lines[4]);

struct AvFreeDeleter {
    void operator()(uint8_t* p) const;
};
using AvBytesPtr = std::unique_ptr<uint8_t[], AvFreeDeleter>;

// size bytes aligned as FFmpeg aligns its buffers, followed by kPictureTailPadding
// zeroed bytes. Null when size is not positive or memory ran out.
AvBytesPtr AllocPackedPicture(int size);

// The scaler's filter. Bicubic is what pictures of the stream's own size and the
// snapshots use. A picture made smaller for a window is averaged, not skipped: bilinear
// (the scaler widens it to the reduction) for a reduction under half, area (each pixel
// the mean of the area it covers) from half down, which is closer to the mean there and
// about half the cost of the scaler's other reductions.
enum class ScaleFilter { Bicubic, Bilinear, Area };

class PackedPictureConverter {
public:
    PackedPictureConverter();
    ~PackedPictureConverter();
    PackedPictureConverter(const PackedPictureConverter&) = delete;
    PackedPictureConverter& operator=(const PackedPictureConverter&) = delete;

    // Converts (bicubic, scaling when the sizes differ) the frame's picture into the
    // packed width x height picture of format at dst, which holds at least
    // PackedPictureSize(format, width, height) bytes. Writes exactly those bytes and
    // nothing before or after them, wherever dst lies. False (dst partly written or
    // not at all) when a size or format is unusable or memory ran out.
    bool Convert(const AVFrame* frame, uint8_t* dst, AVPixelFormat format, int width, int height,
                 ScaleFilter filter = ScaleFilter::Bicubic);
    // The same from planes described by hand (a packed source, a cropped view).
    bool Convert(const uint8_t* const srcData[4], const int srcLines[4], int srcWidth, int srcHeight,
                 AVPixelFormat srcFormat, uint8_t* dst, AVPixelFormat format, int width, int height,
                 ScaleFilter filter = ScaleFilter::Bicubic);

    // Frees the scaler and the staging frame (they are made again when needed).
    void Reset();

private:
    AVFrame* Staging(AVPixelFormat format, int width, int height);

    SwsContextPtr mScaler;  // cached for the last pair of sizes and formats and the filter
    AvFramePtr mStaging;    // aligned target for pictures that are not
};
