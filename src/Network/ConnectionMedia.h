#pragma once
// ConnectionMedia: the connection's decoder as the connection layer sees it.
//
// VXConnect never names VXMedia's member functions: it reaches its decoder only through
// this interface, created by the process's ConnectionMediaFactory. The plug-in installs
// the factory of the real decoder (VXMediaConnectionMedia.h) at start-up; tests install
// fakes. Without a factory a connection has no decoder, and everything that needs one
// answers as the connection does without a decoder (false, 0, no-op).
//
// Threads: the operations may be called from any thread (the real decoder keeps these
// words atomic or under its own locks).
#include <cstdint>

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
};

// Creates the decoder of a new connection (owner is not yet fully built: store it, do
// not call it). Returns null on failure; the connection owns the result.
typedef ConnectionMedia* (*ConnectionMediaFactory)(VXConnect* owner);

// Installed once at start-up (or by a test before it creates connections).
void SetConnectionMediaFactory(ConnectionMediaFactory factory);
ConnectionMediaFactory GetConnectionMediaFactory();
