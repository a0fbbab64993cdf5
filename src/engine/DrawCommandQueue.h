#pragma once
// The draw-command queue of one wall, its per-window frame records and the lock that
// guards them. Each wall context owns one (its mDrawQueue), so two walls in one process
// never share a queue or a frame record.
//
// Threads: producers append from any thread; the main (GL) thread takes records off
// and runs them with the lock released. `mutex_` guards `records_` and nothing else; it
// is a leaf lock (nothing is called while it is held), so callers may hold the context
// lock or a window manager's lock when they queue.
//
// Frame records: one per window, made with the queue and reused for every picture of
// the window. The record's `channel` word is its busy count, 0 free and 1 claimed,
// changed only with the interlocked operations of Utils/Atomic.h. A producer claims the
// record in one compare-and-exchange before it writes a field (ClaimFrameSlot), fills
// it and appends it; the drain runs it and then frees it (ReleaseFrameSlot). While the
// count is 1 the record has exactly one user: the producer that claimed it (filling),
// the queue (queued) or the drain (running). So two decode threads bound to one window
// can never fill the record together or queue it twice: the second finds it claimed
// and drops its picture, which the first one's upload supersedes anyway.
//
// Ownership: a queued auto-delete record belongs to the queue until it is taken; the
// destructor and Clear free those still queued. Producer-owned records stay their
// producer's; frame records live and die with the queue.
#include "Utils/LinkedList.h"
#include "engine/GlesCommand.h"
#include "engine/WallWindows.h"

#include <cstdint>
#include <mutex>

class DrawCommandQueue {
public:
    DrawCommandQueue();
    ~DrawCommandQueue();
    DrawCommandQueue(const DrawCommandQueue&) = delete;
    DrawCommandQueue& operator=(const DrawCommandQueue&) = delete;

    // Any thread. The queue holds the record from now until it is taken.
    void Append(GlesCommand* record);
    // Of the draw requests queued, keeps the newest in its place and frees the older
    // (auto-delete) ones; returns how many records remain.
    int CollapseDrawRequests();
    // The first record, unlinked; null when the queue is empty.
    GlesCommand* TakeFirst();
    // Unlinks the record when it is queued; false when it is not (taken, or never queued).
    bool Remove(const GlesCommand* record);
    int Count();
    // The record at a position, still queued; null past the end. Valid only while no
    // other thread takes records (the main thread's own look at the queue).
    GlesCommand* Peek(int position);
    // Frees the auto-delete records, frees the frame records' claims and empties the queue.
    void Clear();

    // ---- frame records ----
    // Any thread. The window's frame record, claimed for the caller, who fills it and
    // appends it; null when it is claimed already (a picture of the window is in flight)
    // or the window is outside 0..63.
    GlesCommand* ClaimFrameSlot(int window);
    // Main thread, once the drain has run a claimed record: the next picture may claim it.
    void ReleaseFrameSlot(GlesCommand* slot);
    // Whether the record is one of this queue's frame records, and its window (-1 when not).
    bool IsFrameSlot(const GlesCommand* record) const;
    int FrameSlotWindow(const GlesCommand* record) const;
    // The window's busy count (0 or 1); 0 for a window outside 0..63.
    int FrameSlotBusy(int window) const;
    // Drops the window's queued picture: its record leaves the queue and is free. A
    // record being filled or run is left to its user, who frees it when done.
    void ResetFrameSlot(int window);
    // Drops every queued frame record whose connection object is `connection` (compares
    // the pointer only); returns the windows dropped as bits (bit i: window i).
    uint64_t DropFramesOf(const void* connection);

private:
    std::mutex mutex_;
    LinkedList<GlesCommand*> records_;  // mutex_
    // Fields other than `channel` are written only by the claimant between its claim and
    // its append, and read by the drain after it took the record.
    GlesCommand frameSlots_[kWallWindowCount];
};
