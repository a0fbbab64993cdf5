#pragma once
// A decoder stand-in behind the ConnectionMedia seam: it keeps what the connection
// tells it, so tests read it back.
#include "Network/connection/ConnectionMedia.h"

#include <atomic>
#include <mutex>

// Every connection made after this talks to the recording fake connector (its script
// and log emptied) and decodes with FakeMedia; the second undoes it.
void UseFakeConnectorAndMedia();
void StopFakeConnectorAndMedia();

class FakeMedia : public ConnectionMedia {
public:
    struct Circle {
        int updates = 0;            // UpdateCircleParameter calls
        int sets = 0;               // SetCircleParameter calls
        float x = 0, y = 0, radius = 0;
        int wallMode = 0;
        uint8_t fromDevice = 0;
    };

    VXMedia* GetVXMedia() override { return nullptr; }
    void UpdateCircleParameter(int radius, int x, int y) override;
    void SetCircleParameter(uint8_t fromDevice, float x, float y, float radius, int wallMode) override;
    void GetCircleParameter(float* x, float* y, float* radius) override;
    void SetLensParamFlag(uint8_t flag) override { mLensFlag = flag; }
    void ResetVideoInfo() override {}
    void SetViewState(uint8_t state) override { mViewState = state; }
    uint8_t GetViewState() override { return mViewState; }
    int GetWallMode() override;
    bool IsVideoDecoderActive() override { return false; }
    void MarkVideoDecoderInactive() override {}
    int GetVideoWidth() override { return width.load(); }
    int GetVideoHeight() override { return height.load(); }
    // The size the connection reports for its pictures (0 x 0 until set).
    void SetVideoSize(int w, int h)
    {
        width.store(w);
        height.store(h);
    }
    uint8_t GetSkipFrameCallback() override { return mSkip; }
    void SetSkipFrameCallback(uint8_t skip) override { mSkip = skip; }

    Circle circle();
    std::atomic<int> width{0}, height{0};  // the picture size it reports
    uint8_t lensFlag() const { return mLensFlag; }

    static ConnectionMedia* Create(VXConnect* owner);

private:
    std::mutex mMutex;
    Circle mCircle;
    std::atomic<uint8_t> mLensFlag{0};
    std::atomic<uint8_t> mViewState{0};
    std::atomic<uint8_t> mSkip{0};
};
