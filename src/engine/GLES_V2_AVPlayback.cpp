/*
 * Plays a file or address into one wall window by joining an AVFilePlayer to the wall's
 * video-frame producer. The player's thread calls back after each picture; the callback copies it,
 * pushes it to the window and then publishes its time. Closing stops that thread before the window
 * is reset and the object freed, because the callback works on a raw pointer to the object.
 */
#include "engine/GLES_V2_AVPlayback.h"

#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "media/AVFilePlayer.h"
#include "render/window/ParametricManagerV2.h"

#include <atomic>
#include <memory>
#include <vector>

struct GLES_V2_AVPlayer {
    GLES_V2_Context* context = nullptr;
    std::unique_ptr<AVFilePlayer> player;
    // Set before the player is stopped: a picture still on its way is not handed on.
    std::atomic<bool> closing{false};
    std::atomic<double> position{-1.0};
    std::vector<uint8_t> picture;  // the player's thread only
};

namespace {

// The player's thread, after every picture: the picture goes to the window, and the
// thread waits until the main thread has uploaded it.
void ShowPicture(GLES_V2_AVPlayer* self, double positionSec)
{
    if (self->closing.load()) {
        return;
    }
    int width = 0, height = 0;
    if (!self->player->CopyPicture(&self->picture, &width, &height)) {
        return;
    }
    // The push reads straight from the reused buffer, which is overwritten only by the next
    // callback on this same thread.
    GLES_V2_PushVideoFrame(self->context, self->picture.data(), width, height, self->player->GetWindowIndex());
    self->position.store(positionSec);
}

}  // namespace

GLES_V2_AVPlayer* GLES_V2_OpenAVPlayback(GLES_V2_Context* context, const char* url, int window, bool crop,
                                         int64_t startTime)
{
    if (!context || !IsWallWindow(window)) {
        return nullptr;
    }
    auto self = std::make_unique<GLES_V2_AVPlayer>();
    self->context = context;
    self->player = std::make_unique<AVFilePlayer>(context->mTextRenderer);
    // Set before Open, since the callback asks the player for its window.
    self->player->SetWindowIndex(window);
    GLES_V2_AVPlayer* raw = self.get();
    // Split into high and low 32-bit halves: 4294967301 gives 1 and 5.
    const auto start = static_cast<uint64_t>(startTime);
    const bool opened = self->player->Open(url, false, crop, static_cast<uint32_t>(start >> 32),
                                           static_cast<uint32_t>(start & 0xffffffffu),
                                           [raw](double positionSec, double, bool) { ShowPicture(raw, positionSec); });
    // On failure the unique_ptr frees the player; on success the caller owns it.
    return opened ? self.release() : nullptr;
}

void GLES_V2_SeekAVPlayback(GLES_V2_AVPlayer* player, int seconds)
{
    if (player) {
        player->player->Seek(seconds);
    }
}

void GLES_V2_CloseAVPlayback(GLES_V2_AVPlayer* player)
{
    if (!player) {
        return;
    }
    player->closing.store(true);
    // Stopped before the window is touched, so no later callback can push a picture into the
    // window being reset.
    player->player->Stop();
    GLES_V2_Context* context = player->context;
    if (ParametricManagerV2* wm = GLES_V2_WindowOf(context, player->player->GetWindowIndex())) {
        WallLock lock(context);
        wm->StopAllAnimations();
        wm->SetTexture(0, 0);
        wm->SetOverlayVisible(false);
    }
    // Runs even without a window, and calls Stop a second time.
    GLES_V2_DeleteAVPlayer(player);
}

void GLES_V2_DeleteAVPlayer(GLES_V2_AVPlayer* player)
{
    if (player) {
        player->closing.store(true);
        player->player->Stop();
        delete player;
    }
}

double GLES_V2_GetAVPlaybackPosition(const GLES_V2_AVPlayer* player)
{
    return player ? player->position.load() : -1.0;
}

int GLES_V2_AVPlaybackStub()
{
    return 0;
}

void GLES_V2_AVPlaybackStub2() {}
