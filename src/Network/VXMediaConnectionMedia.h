/*
 * Adapts a VXMedia decoder to the ConnectionMedia interface by forwarding each call to one decoder
 * held by value. No state is kept beside that decoder, so threading and call order are those of
 * VXMedia itself.
 */
#pragma once
// The real decoder behind the ConnectionMedia seam. Header only, so that nothing links
// VXMedia until a program includes this and installs the factory:
//
//     SetConnectionMediaFactory(CreateVXMediaConnectionMedia);
#include "Network/ConnectionMedia.h"
#include "media/VXMedia.h"

class VXMediaConnectionMedia final : public ConnectionMedia {
public:
    // The pointer refers to the member, so it is valid only as long as this adapter lives and must
    // not be deleted.
    VXMedia* GetVXMedia() override { return &mMedia; }
    void UpdateCircleParameter(int radius, int x, int y) override { mMedia.UpdateCircleParameter(radius, x, y); }
    void SetCircleParameter(uint8_t fromDevice, float x, float y, float radius, int wallMode) override
    {
        mMedia.SetCircleParameter(fromDevice, x, y, radius, wallMode);
    }
    void GetCircleParameter(float* x, float* y, float* radius) override { mMedia.GetCircleParameter(x, y, radius); }
    void SetLensParamFlag(uint8_t flag) override { mMedia.SetLensParamFlag(flag); }
    void ResetVideoInfo() override { mMedia.ResetVideoInfo(); }
    void SetViewState(uint8_t state) override { mMedia.SetViewState(state); }
    uint8_t GetViewState() override { return mMedia.GetViewState(); }
    int GetWallMode() override { return mMedia.GetWallMode(); }
    bool IsVideoDecoderActive() override { return mMedia.IsVideoDecoderActive(); }
    void MarkVideoDecoderInactive() override { mMedia.MarkVideoDecoderInactive(); }
    int GetVideoWidth() override { return mMedia.GetVideoWidth(); }
    int GetVideoHeight() override { return mMedia.GetVideoHeight(); }

private:
    VXMedia mMedia;
};

// The unnamed VXConnect parameter is ignored and serves to fit the factory's signature. Each call
// makes a new adapter with its own decoder, which the receiver has to delete.
inline ConnectionMedia* CreateVXMediaConnectionMedia(VXConnect*) { return new VXMediaConnectionMedia; }
