/*
 * Holds pointers to drawing commands in arrival order, appended at the back and taken from the
 * front. mutex_ guards the list, while the fixed video-frame record of each window is claimed and
 * freed through its channel field, used as an atomic busy word. A frame passes through
 * ClaimFrameSlot, Append, TakeFirst and ReleaseFrameSlot; Clear, ResetFrameSlot and DropFramesOf
 * free the busy word of a slot that is still queued. Other records are deleted here only when
 * autoDelete is set.
 */
#include "engine/DrawCommandQueue.h"

#include "Utils/Atomic.h"

#include <functional>

namespace {

void FreeIfAutoDelete(GlesCommand* record)
{
    if (record && record->autoDelete) {
        delete record;
    }
}

}  // namespace

DrawCommandQueue::DrawCommandQueue()
{
    for (int i = 0; i < kWallWindowCount; ++i) {
        frameSlots_[i] = GlesCommand{};
        frameSlots_[i].command = GLES_COMMAND_VIDEOFRAME;
        frameSlots_[i].index = i;
    }
}

DrawCommandQueue::~DrawCommandQueue()
{
    Clear();
}

void DrawCommandQueue::Append(GlesCommand* record)
{
    if (!record) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    records_.insert(-1, record);
}

int DrawCommandQueue::CollapseDrawRequests()
{
    std::lock_guard<std::mutex> lock(mutex_);
    bool newestSeen = false;
    // Walking from the back meets the newest request first and keeps the lower positions valid
    // after a removal. With request A, a frame and request B queued, B stays, A goes and the
    // result is 2.
    for (int i = records_.count() - 1; i >= 0; --i) {
        GlesCommand* record = records_.at(i)->value;
        if (!record || record->command != GLES_COMMAND_DRAWREQUEST) {
            continue;
        }
        if (!newestSeen) {
            newestSeen = true;
            continue;
        }
        records_.removeAt(i);
        FreeIfAutoDelete(record);
    }
    return records_.count();
}

GlesCommand* DrawCommandQueue::TakeFirst()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (records_.count() < 1) {
        return nullptr;
    }
    // The record is now the caller's: an autoDelete one is no longer freed here, and a frame slot
    // stays busy until ReleaseFrameSlot.
    GlesCommand* record = records_.at(0)->value;
    records_.removeAt(0);
    return record;
}

bool DrawCommandQueue::Remove(const GlesCommand* record)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const int position = records_.indexOf(const_cast<GlesCommand*>(record));
    if (position < 0) {
        return false;
    }
    records_.removeAt(position);
    return true;
}

int DrawCommandQueue::Count()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return records_.count();
}

GlesCommand* DrawCommandQueue::Peek(int position)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A position outside the list reads the sentinel's null value.
    return records_.at(position)->value;
}

void DrawCommandQueue::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    const int count = records_.count();
    for (int i = 0; i < count; ++i) {
        GlesCommand* record = records_.at(i)->value;
        // Frame slots are members of this object, so they are marked free and never deleted.
        if (IsFrameSlot(record)) {
            AtomicExchange(&record->channel, 0);
        } else {
            FreeIfAutoDelete(record);
        }
    }
    records_.release();
}

GlesCommand* DrawCommandQueue::ClaimFrameSlot(int window)
{
    if (!IsWallWindow(window)) {
        return nullptr;
    }
    GlesCommand* slot = &frameSlots_[window];
    // Test and set are one step, so of two threads claiming a window one gets null.
    return AtomicCompareExchange(&slot->channel, 0, 1) ? slot : nullptr;
}

void DrawCommandQueue::ReleaseFrameSlot(GlesCommand* slot)
{
    if (IsFrameSlot(slot)) {
        AtomicExchange(&slot->channel, 0);
    }
}

bool DrawCommandQueue::IsFrameSlot(const GlesCommand* record) const
{
    return FrameSlotWindow(record) >= 0;
}

int DrawCommandQueue::FrameSlotWindow(const GlesCommand* record) const
{
    // std::less: a record from anywhere else is compared with the array without
    // undefined behaviour.
    const std::less<const GlesCommand*> before;
    if (!record || before(record, frameSlots_) || !before(record, frameSlots_ + kWallWindowCount)) {
        return -1;
    }
    return static_cast<int>(record - frameSlots_);
}

int DrawCommandQueue::FrameSlotBusy(int window) const
{
    return IsWallWindow(window) ? AtomicLoad(&frameSlots_[window].channel) : 0;
}

void DrawCommandQueue::ResetFrameSlot(int window)
{
    if (!IsWallWindow(window)) {
        return;
    }
    GlesCommand* slot = &frameSlots_[window];
    std::lock_guard<std::mutex> lock(mutex_);
    const int position = records_.indexOf(slot);
    // A slot already taken from the queue stays busy, because its taker may still be using it.
    if (position >= 0) {
        records_.removeAt(position);
        AtomicExchange(&slot->channel, 0);
    }
}

uint64_t DrawCommandQueue::DropFramesOf(const void* connection)
{
    uint64_t dropped = 0;
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = records_.count() - 1; i >= 0; --i) {
        GlesCommand* record = records_.at(i)->value;
        const int window = FrameSlotWindow(record);
        if (window >= 0 && record->data == connection) {
            records_.removeAt(i);
            AtomicExchange(&record->channel, 0);
            // One bit per window: dropping the frames of windows 0 and 3 returns 1 + 8 = 9.
            dropped |= uint64_t{1} << window;
        }
    }
    return dropped;
}
