#pragma once
// ConnectCallbacks: the owner callback table a connection reports through.
//
// 21 words: the owner's user value and 20 event functions. The connection table
// allocates it zero-filled, fills the slots it wants and hands it to the VXConnect,
// which owns it from then on and frees it (delete) in its destructor. A null slot is
// skipped. Every function gets mUser as its user argument.
//
// Threads: slots are called from the connection's task thread (status, record search),
// its decode thread (pictures, audio, times, events) and the connection libraries'
// threads (status, replies); the table itself is read-only after construction.
#include <cstdint>

class VXConnect;
struct P2PChunk;

struct ConnectCallbacks {
    void* mUser;  // 0
    // 1: picture (buffer of the decoder, its size in bytes, frame type).
    void (*OnVideoFrame)(VXConnect* conn, const uint8_t* picture, int size, int frameType, void* user);
    // 2: on-screen time text (buffer may be null), its length, frame timestamp (ms).
    void (*OnFrameTime)(VXConnect* conn, char* text, int size, void* user, uint64_t timestamp);
    // 3: one found record, or the end marker (last != 0).
    void (*OnRecordSearchData)(VXConnect* conn, int channel, int type, int begin, int end, int extra, int last,
                               void* user);
    // 4: status (ConnectStatus) and its extra value.
    void (*OnStatus)(VXConnect* conn, void* user, int status, int extra);
    // 5: planar YUV picture.
    void (*OnYUVFrame)(VXConnect* conn, const uint8_t* y, const uint8_t* u, const uint8_t* v, int size,
                       int frameType, void* user);
    // 6: second YUV description.
    void (*OnYUVInfo)(VXConnect* conn, const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, int size,
                      void* user);
    // 7: playback time (64-bit value, int value).
    void (*OnPlaybackTime)(VXConnect* conn, uint64_t value64, int value, void* user);
    // 8: data-channel reply (valid for the call).
    void (*OnRemoteSetupData)(VXConnect* conn, const char* data, int length, void* user);
    // 9: file-transfer data.
    void (*OnFileData)(VXConnect* conn, const char* data, int length, void* user);
    // 10: PCM, 16-bit mono 8000 Hz.
    void (*OnAudioFrame)(VXConnect* conn, const uint8_t* samples, int bytes, void* user);
    // 11: device-search result.
    void (*OnSearchDevice)(VXConnect* conn, intptr_t value, void* user);
    // 12: snapshot result.
    void (*OnCaptureDone)(VXConnect* conn, uint8_t success, const char* fileName, void* user);
    // 13: recording event (flag a RecordEventFlag, value the recorder's result).
    void (*OnRecordEvent)(VXConnect* conn, uint8_t flag, int value, void* user);
    // 14: time stamp (never called by the connection).
    void (*OnTimeStamp)(VXConnect* conn, uint64_t value, void* user);
    // 15: a reassembled chunked message (descriptor valid for the call).
    void (*OnChunkMessage)(VXConnect* conn, P2PChunk* chunk, void* user);
    // 16: install mode (never called by the connection).
    void (*OnFishEyeType)(VXConnect* conn, int installMode, void* user);
    // 17: fisheye parameter record (never called by the connection).
    void (*OnFishEyeParameter)(VXConnect* conn, const void* record, const void* points, int count, int lensCount,
                               void* user);
    // 18: numeric event (see ConnectEvent values).
    void (*OnEvent)(VXConnect* conn, uint64_t value64, int value, void* user);
    // 19: the three open-channel result values.
    void (*OnOpenChannelResult)(VXConnect* conn, int a, int b, int c, void* user);
    // 20: lens-data flag of a side-data frame (0 circle or other, 1 two-lens parameters).
    void (*OnLensDataFlag)(VXConnect* conn, int flag, void* user);
};

static_assert(sizeof(ConnectCallbacks) == 21 * sizeof(void*), "21 slots");

// Values of OnRecordEvent's flag.
enum RecordEventFlag : uint8_t {
    RECORD_EVENT_NOT_STARTED = 0,  // a "startrecord" that made no recording: no file
    RECORD_EVENT_FAILED = 1,       // a recording under way failed and ended; what it wrote stays
};

// Values of OnEvent's 64-bit argument.
enum ConnectEvent : uint64_t {
    CONNECT_EVENT_SNAPSHOT_ARMED = 99999,
    CONNECT_EVENT_DOWNLOAD_FINISHED = 29401000,
    CONNECT_EVENT_SHORT_RECORD_DELETED = 29402000,
};
