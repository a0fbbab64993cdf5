#pragma once
// Owning pointers for the FFmpeg objects the media code keeps. Each deleter calls the
// matching FFmpeg free function and accepts null.
#include <memory>

extern "C" {
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;
}

struct AvCodecContextDeleter { void operator()(AVCodecContext* p) const; };
struct AvFrameDeleter { void operator()(AVFrame* p) const; };
struct AvPacketDeleter { void operator()(AVPacket* p) const; };
struct SwsContextDeleter { void operator()(SwsContext* p) const; };
struct SwrContextDeleter { void operator()(SwrContext* p) const; };

using AvCodecContextPtr = std::unique_ptr<AVCodecContext, AvCodecContextDeleter>;
using AvFramePtr = std::unique_ptr<AVFrame, AvFrameDeleter>;
using AvPacketPtr = std::unique_ptr<AVPacket, AvPacketDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextDeleter>;
