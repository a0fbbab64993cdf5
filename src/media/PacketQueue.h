#pragma once
// PacketQueue: the FIFO of FFmpeg packets, each with its frame head, between a file
// player's read thread and its video and audio threads.
//
// Head is the player's fixed-size frame record (copied by value). The queue owns a
// reference to every packet it holds; Get moves the oldest one out to the caller.
// Every operation but GetCount takes the queue's mutex; any thread. Get never waits.
#include "media/AvPtr.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

extern "C" {
#include <libavcodec/packet.h>
}

template <class Head>
class PacketQueue {
public:
    PacketQueue() = default;
    ~PacketQueue() { Flush(); }
    PacketQueue(const PacketQueue&) = delete;
    PacketQueue& operator=(const PacketQueue&) = delete;

    // Empties the queue and clears the abort flag.
    void Init()
    {
        Flush();
        std::lock_guard<std::mutex> lock(mMutex);
        mAbort = false;
    }

    // Appends a new reference to packet (the caller keeps its own) and a copy of
    // head. 0 on success, -1 when packet is null or cannot be referenced.
    int Put(const AVPacket* packet, const Head& head)
    {
        if (!packet)
            return -1;
        AvPacketPtr copy(av_packet_alloc());
        if (!copy || av_packet_ref(copy.get(), packet) < 0)
            return -1;
        std::lock_guard<std::mutex> lock(mMutex);
        mBytes += copy->size;
        mNodes.emplace_back(std::move(copy), head);
        mCount.store(static_cast<int>(mNodes.size()));
        return 0;
    }

    // 1 with the oldest entry moved into *packet (unreferenced first) and *head; when
    // empty 0 if block is non-zero, else -1. Null outputs: -1, nothing taken.
    int Get(AVPacket* packet, Head* head, int block)
    {
        if (!packet || !head)
            return -1;
        std::lock_guard<std::mutex> lock(mMutex);
        if (mNodes.empty())
            return block ? 0 : -1;
        Node& node = mNodes.front();
        av_packet_unref(packet);
        av_packet_move_ref(packet, node.first.get());
        *head = node.second;
        mBytes -= packet->size;
        mNodes.pop_front();
        mCount.store(static_cast<int>(mNodes.size()));
        return 1;
    }

    // Frees every packet held.
    void Flush()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mNodes.clear();
        mBytes = 0;
        mCount.store(0);
    }

    void Destroy() { Flush(); }

    // Marks the queue as ended for its readers.
    void Abort()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mAbort = true;
    }
    bool IsAborted()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mAbort;
    }

    // Without the mutex: a snapshot for pacing decisions.
    int GetCount() const { return mCount.load(); }
    int64_t GetBytes()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mBytes;
    }

private:
    using Node = std::pair<AvPacketPtr, Head>;
    std::mutex mMutex;
    std::deque<Node> mNodes;
    int64_t mBytes = 0;
    bool mAbort = false;
    std::atomic<int> mCount{0};
};
