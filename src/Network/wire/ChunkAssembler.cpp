/*
 * Collects chunks in arrival order into a buffer that the first chunk sizes, until the announced
 * total is reached.
 */
#include "Network/wire/ChunkAssembler.h"

#include <cstring>

void ChunkAssembler::Reset()
{
    mMessage.clear();
    mReceived = 0;
    mCollecting = false;
}

ChunkAssembler::Result ChunkAssembler::Add(const P2PChunk& chunk)
{
    if (!mCollecting) {
        Reset();
    }
    const bool totalOk = chunk.totalLength > 0 && chunk.totalLength <= kChunkMessageLimit &&
                         (!mCollecting || int32_t(mMessage.size()) == chunk.totalLength);
    const bool chunkOk = chunk.chunkLength >= 0 && (chunk.chunkLength == 0 || chunk.data);
    // Compared with the room left, not by adding, so no sum can overflow: with 60 of 100 bytes
    // received, a chunk of 41 is refused.
    if (!totalOk || !chunkOk || chunk.chunkLength > chunk.totalLength - mReceived) {
        Reset();
        return kRejected;
    }
    if (!mCollecting) {
        mMessage.assign(size_t(chunk.totalLength), 0);
        mCollecting = true;
    }
    if (chunk.chunkLength > 0) {
        std::memcpy(mMessage.data() + mReceived, chunk.data, size_t(chunk.chunkLength));
    }
    mReceived += chunk.chunkLength;
    if (mReceived == chunk.totalLength) {
        // The bytes stay for message(); the next Add sees mCollecting false and clears them.
        mCollecting = false;
        mReceived = 0;
        return kComplete;
    }
    return kIncomplete;
}
