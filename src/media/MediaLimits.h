#pragma once
// Limits on what the media object accepts from a device stream. Lengths and sizes
// from the wire are checked here, once, as they enter the media object.
#include <cstdint>

// Largest encoded frame (video or audio) the media object takes: the connection's
// ring-buffer read size.
constexpr int kMaxEncodedFrameBytes = 2048000;
// Zeroed bytes after every copy of an encoded frame that FFmpeg may read: its
// parsers and decoders read whole blocks past the last byte (FFmpeg's input padding).
constexpr int kEncodedFramePadding = 64;
// Largest picture side the decoders are opened for.
constexpr int kMaxPictureSide = 8192;

// True for a payload the decoders may be given: non-null, 1..kMaxEncodedFrameBytes.
bool IsAcceptableFrame(const uint8_t* data, int length);

// True for a picture size the decoders may be opened for: both sides 1..kMaxPictureSide.
bool IsAcceptablePictureSize(int width, int height);
