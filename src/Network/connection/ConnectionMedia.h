#pragma once
// ConnectionMedia: the connection's decoder as the connection layer sees it.
//
// VXConnect never names VXMedia's member functions: it reaches its decoder only through
// this interface, created by the process's ConnectionMediaFactory. The plug-in installs
// the factory of the real decoder at start-up with InstallVXMediaConnectionMedia()
// (VXMediaConnectionMedia.h); tests install fakes. Without a factory a connection has
// no decoder, and everything that needs one answers as the connection does without a
// decoder (false, 0, no-op).
//
// Threads: the state operations may be called from any thread (the real decoder keeps
// these words atomic or under its own locks). The decode group below is called only by
// the connection's decode thread, except where a line says otherwise.
//
// The decode, audio, snapshot and recording operations have defaults that behave like a
// decoder that never opens (video -2, audio -1, no snapshot, recording refused), so a
// stand-in only overrides what it models.
#include "media/MediaCallbacks.h"

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
}

class VXConnect;
class VXMedia;

class ConnectionMedia {
public:
    virtual ~ConnectionMedia() = default;

    // The real decoder, for the engine's picture reads; null for a fake.
    virtual VXMedia* GetVXMedia() = 0;

    virtual void UpdateCircleParameter(int radius, int centerX, int centerY) = 0;
    // wallMode < 0 leaves the wall mode as it is.
    virtual void SetCircleParameter(uint8_t fromDevice, float centerX, float centerY, float radius, int wallMode) = 0;
    virtual void GetCircleParameter(float* centerX, float* centerY, float* radius) = 0;
    virtual void SetLensParamFlag(uint8_t flag) = 0;
    virtual void ResetVideoInfo() = 0;
    virtual void SetViewState(uint8_t state) = 0;
    virtual uint8_t GetViewState() = 0;
    virtual int GetWallMode() = 0;
    virtual bool IsVideoDecoderActive() = 0;
    virtual void MarkVideoDecoderInactive() = 0;
    virtual int GetVideoWidth() = 0;
    virtual int GetVideoHeight() = 0;

    // ---- video (decode thread); results as VXMedia's ----
    // 0 opened, -1/-2 failed to open, -3 kept the open decoder or unusable header.
    virtual int InitVideoDecoder(AVCodecID, const uint8_t*, int, AVPixelFormat) { return -1; }
    // 0 a picture came out, -1 none did, -2 no decoder open.
    virtual int DecodeVideo(const uint8_t*, int, int) { return -2; }
    // The frame header's time of the packet DecodeVideo gets next.
    virtual void SetFrameTimestamp(uint64_t) {}
    // The picture just decoded (valid until the next decode) and its size in bytes.
    virtual const uint8_t* GetPictureBuffer() { return nullptr; }
    virtual int GetPictureSize() { return 0; }
    virtual const uint8_t* GetPicturePlane(int) { return nullptr; }
    virtual const uint8_t* GetYuvPlane(int) { return nullptr; }
    virtual int GetYuvSize() { return 0; }
    virtual uint8_t GetSkipFrameCallback() { return 0; }
    // (any thread) the output-off byte read above.
    virtual void SetSkipFrameCallback(uint8_t) {}
    // (any thread) kept for the recording bookkeeping.
    virtual void SetReopenDecoder(uint8_t) {}

    // ---- audio (decode thread) ----
    // 0 opened, 1 already open, negative failure.
    virtual int InitAudioDecoder(AVCodecID, int, int, int, int) { return -1; }
    // 0 with *outSize bytes of 16-bit mono 8000 Hz PCM in out (at most capacity), else -1.
    virtual int DecodeAudio(const uint8_t*, int, uint8_t*, int, int* outSize)
    {
        *outSize = 0;
        return -1;
    }

    // ---- snapshots (any thread) ----
    virtual void SetCaptureCallback(CaptureResultCallback) {}
    // False, nothing armed, for a name the decoder cannot take.
    virtual bool CaptureImage(const char*, int, void*) { return false; }

    // ---- recording: start and write on the decode thread, stop on any ----
    virtual void SetRecordCallback(RecordEventCallback) {}
    // 1 a recording was opened, anything else refused.
    virtual int StartRecord(const char*, uint8_t, int, int, int, void*) { return -1; }
    // kind > 0 video of that frame type, 0 G.711 audio, < 0 AAC audio. 0 written or
    // waiting; -1 the recording failed and was closed (IsRecording turns false).
    virtual int WriteRecordFrame(const uint8_t*, int, int, int, uint64_t) { return 0; }
    // Ends the recording; a file shorter than discardBelowBytes is not kept. A
    // RecordStopResult; *fileBytes (when given) the size of the file it finished, or -1.
    virtual int StopRecord(int64_t, int64_t* fileBytes)
    {
        if (fileBytes) *fileBytes = -1;
        return RECORD_STOP_NO_FILE;
    }
    virtual bool IsRecording() { return false; }
};

// Creates the decoder of a new connection (owner is not yet fully built: store it, do
// not call it). Returns null on failure; the connection owns the result.
typedef ConnectionMedia* (*ConnectionMediaFactory)(VXConnect* owner);

// Installed once at start-up (or by a test before it creates connections).
void SetConnectionMediaFactory(ConnectionMediaFactory factory);
ConnectionMediaFactory GetConnectionMediaFactory();
