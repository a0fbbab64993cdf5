#pragma once
// ChunkAssembler: puts a chunked message from a device back together.
//
// Every length comes from the device and is checked here before a byte is copied: the
// whole length must be 1..kChunkMessageLimit and the same for every chunk of a message,
// a chunk must not be negative nor carry more than the message has room for, and a
// chunk with bytes must have a data pointer. A chunk that fails drops the message
// collected so far (the next chunk starts a new one).
//
// Threads: none of its own; the owner serialises calls (one lock per connection).
#include "Network/wire/P2PChunk.h"

#include <cstdint>
#include <vector>

constexpr int32_t kChunkMessageLimit = 16 * 1024 * 1024;

class ChunkAssembler {
public:
    enum Result {
        kIncomplete,  // chunk taken, more expected
        kComplete,    // message() holds the whole message until the next Add or Reset
        kRejected,    // the chunk broke a rule; nothing is held now
    };

    Result Add(const P2PChunk& chunk);
    const std::vector<uint8_t>& message() const { return mMessage; }
    void Reset();
    bool collecting() const { return mCollecting; }

private:
    std::vector<uint8_t> mMessage;
    int32_t mReceived = 0;
    bool mCollecting = false;
};
