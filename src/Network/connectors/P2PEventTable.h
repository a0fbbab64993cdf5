#pragma once
// P2PEventTable: the event functions through which every connector reports to its
// connection.
//
// 16 words. One global table is filled once by VXConnect::InitP2PEvents; each
// connection copies it and puts itself into word 0. A connector calls an entry with
// itself first, the library's values in their order and the table's connection last.
// Every entry does nothing for a null connection. Entries run on the libraries' own
// threads, possibly several at once for one connection.
#include <cstdint>

class VXConnect;
class VXP2PManager;
struct P2PChunk;

struct P2PEventTable {
    VXConnect* connection;                                                          // 0
    void (*OnConnect)(VXP2PManager* connector, VXConnect* conn);                    // 1: logs only
    void (*OnDisconnect)(VXP2PManager* connector, int reason, VXConnect* conn);     // 2: link loss
    void (*OnRecvData)(VXP2PManager* connector, intptr_t value, uint16_t type, const uint8_t* payload, int length,
                       VXConnect* conn);                                            // 3
    void (*OnRecvFrame)(VXP2PManager* connector, uint16_t type, const uint8_t* payload, int length,
                        uint64_t timestamp, int unused1, int unused2, int unused3, int unused4, int unused5,
                        const char* codec, VXConnect* conn);                        // 4: live frame
    void (*OnLoginResult)(VXP2PManager* connector, VXConnect* conn);                // 5: logs only
    void (*OnPtzResult)(VXP2PManager* connector, VXConnect* conn);                  // 6: logs only
    void (*OnRemoteSetup)(VXP2PManager* connector, const char* data, int length, VXConnect* conn);  // 7
    void (*OnEmptyEvent)(VXP2PManager* connector, VXConnect* conn);                 // 8: nothing
    void (*OnP2PError)(VXP2PManager* connector, VXConnect* conn);                   // 9: logs only
    void (*OnVconRecv)(VXP2PManager* connector, intptr_t channel, const char* data, int length,
                       VXConnect* conn);                                            // 10
    void (*OnConnectReq)(VXP2PManager* connector, VXConnect* conn);                 // 11: logs only
    void (*OnOpenChannel)(VXP2PManager* connector, int a, int b, int c, VXConnect* conn);  // 12
    void (*OnRecvChunk)(VXP2PManager* connector, P2PChunk* chunk, VXConnect* conn);        // 13
    void (*OnRecvFrameEx)(VXP2PManager* connector, const uint8_t* payload, int length, int type, int unused1,
                          int unused2, const char* codec, int unused3, int unused4, int unused5, int unused6,
                          uint64_t timestamp, int extra, VXConnect* conn);          // 14: recorded frame
    void* reserved;                                                                 // 15: always null
};

static_assert(sizeof(P2PEventTable) == 16 * sizeof(void*), "16 words");

// The recorded-frame function handed to playBackStart / playBackStart2; user is the
// connection. Same values as P2PEventTable::OnRecvFrameEx without the connector.
typedef void (*PlaybackFrameCallback)(const uint8_t* payload, int length, int type, int unused1, int unused2,
                                      const char* codec, int unused3, int unused4, int unused5, int unused6,
                                      uint64_t timestamp, int extra, void* user);
