/*
 * Recycles picture buffers between one writer and many readers by counting holds per slot. A slot
 * goes from Prepare to prepared, from Publish to current, and becomes reusable once it is neither
 * current nor held. Acquire wraps the current bytes in a shared_ptr whose deleter lowers the count
 * instead of freeing memory. The counts and the picture's description sit behind the mutex in
 * State, which holds share so that they can end after the pool is gone.
 */
#include "media/PicturePool.h"

#include "media/PackedPicture.h"

#include <memory>
#include <mutex>
#include <vector>

namespace {

struct Slot {
    AvBytesPtr bytes;  // capacity bytes, then the tail padding
    int capacity = 0;
    int holds = 0;  // readers holding these bytes; guarded by the pool mutex
};

}  // namespace

// The description fields belong to current and are set together with it in Publish, so a reader
// never gets one picture's bytes with another's size.
struct PicturePool::State {
    std::mutex mutex;
    std::vector<std::shared_ptr<Slot>> slots;
    std::shared_ptr<Slot> current;
    std::shared_ptr<Slot> prepared;
    int width = 0;
    int height = 0;
    int size = 0;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    uint64_t timestampMs = 0;
    int sourceWidth = 0;
    int sourceHeight = 0;
};

PicturePool::PicturePool() : mState(std::make_shared<State>()) {}

PicturePool::~PicturePool() = default;

uint8_t* PicturePool::Prepare(int size)
{
    if (size <= 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(mState->mutex);
    std::shared_ptr<Slot> chosen;
    // Without readers two slots alternate: A is current while B is filled, then the reverse. If a
    // reader still holds A when B is current, a third slot is added. A slot prepared but not
    // published also counts as free, so calling Prepare again may return the same buffer.
    for (const auto& slot : mState->slots) {
        if (slot != mState->current && slot->holds == 0) {
            chosen = slot;
            break;
        }
    }
    if (!chosen) {
        chosen = std::make_shared<Slot>();
        mState->slots.push_back(chosen);
    }
    // Growing replaces the buffer without keeping its contents, which is fine for a slot nobody
    // holds. A larger buffer is kept for smaller pictures.
    if (chosen->capacity < size) {
        chosen->bytes = AllocPackedPicture(size);
        chosen->capacity = chosen->bytes ? size : 0;
        if (!chosen->bytes) {
            // Forgetting the prepared slot turns a Publish after this failure into a no-op. The
            // slot stays listed with capacity 0, so a later Prepare can try it again.
            mState->prepared.reset();
            return nullptr;
        }
    }
    mState->prepared = chosen;
    return chosen->bytes.get();
}

void PicturePool::Publish(int width, int height, int size, AVPixelFormat format, uint64_t timestampMs,
                          int sourceWidth, int sourceHeight)
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    if (!mState->prepared)
        return;
    // The former current slot stays in slots and can be reused once its holds reach 0.
    mState->current = std::move(mState->prepared);
    mState->prepared.reset();
    mState->width = width;
    mState->height = height;
    mState->size = size;
    mState->format = format;
    mState->timestampMs = timestampMs;
    mState->sourceWidth = sourceWidth > 0 ? sourceWidth : width;
    mState->sourceHeight = sourceHeight > 0 ? sourceHeight : height;
}

void PicturePool::Clear()
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    // Slots held by readers stay alive through their holds.
    mState->slots.clear();
    mState->current.reset();
    mState->prepared.reset();
    mState->width = mState->height = mState->size = 0;
    mState->sourceWidth = mState->sourceHeight = 0;
    mState->format = AV_PIX_FMT_NONE;
}

VXPicture PicturePool::Acquire() const
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    VXPicture picture;
    if (!mState->current)
        return picture;
    ++mState->current->holds;
    // The hold ends under the pool mutex, which orders the reader's last access
    // before the writer's next reuse of the slot; it keeps slot and state alive.
    std::shared_ptr<State> state = mState;
    std::shared_ptr<Slot> slot = mState->current;
    // Copies of the VXPicture share this one hold, so the count drops when the last copy goes. The
    // bytes themselves are freed with the last reference to the slot.
    picture.data = std::shared_ptr<const uint8_t>(slot->bytes.get(), [state, slot](const uint8_t*) {
        std::lock_guard<std::mutex> release(state->mutex);
        --slot->holds;
    });
    picture.width = mState->width;
    picture.height = mState->height;
    picture.size = mState->size;
    picture.format = mState->format;
    picture.timestampMs = mState->timestampMs;
    picture.sourceWidth = mState->sourceWidth;
    picture.sourceHeight = mState->sourceHeight;
    return picture;
}

// The pointer survives the next Prepare, which skips the current slot, but after another Publish
// that slot may be handed out for writing.
const uint8_t* PicturePool::CurrentData() const
{
    std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->current ? mState->current->bytes.get() : nullptr;
}
