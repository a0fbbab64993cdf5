#pragma once
// P2PChunk: the descriptor a connector hands over for one chunk of a chunked message.
//
// totalLength and chunkLength come from the device and are checked by ChunkAssembler
// before any byte is copied. When the message is complete the connection points data
// at the reassembled message (totalLength bytes) for the duration of the OnChunkMessage
// call only; the connection frees that copy when the call returns.
#include <cstdint>

struct P2PChunk {
    int32_t totalLength;   // the whole message
    int32_t chunkLength;   // bytes in this chunk
    const uint8_t* data;   // this chunk's bytes (borrowed for the call)
};
