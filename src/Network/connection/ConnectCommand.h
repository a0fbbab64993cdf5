#pragma once
// ConnectCommand: one request queued for a connection's task thread.
//
// Copied by value into the queue and out again. The payload is a heap copy owned by
// the command (freed with delete[] by the task thread after the handler ran, or by
// whoever drops the command). The verify string may hold a password or a token: every
// copy is wiped once it has been used or dropped (WipeConnectCommand).
#include <cstdint>

constexpr int kConnectStringSize = 80;
constexpr int kVerifyStringSize = 200;

enum ConnectCommandNumber : int32_t {
    CMD_CONNECT = 1,
    CMD_OPENCHANNEL = 2,
    CMD_CLOSECHANNEL = 3,
    CMD_PTZ = 4,
    CMD_STOPPTZ = 5,
    CMD_SEARCHREC = 6,
    CMD_STARTPLAYBACK = 7,
    CMD_STOPPLAYBACK = 8,
    CMD_DISCONNECT = 9,
    CMD_RESERVED10 = 10,
    CMD_RESERVED11 = 11,
    CMD_SENDDATA = 12,
    CMD_CONTINUEPLAYBACK = 13,
    CMD_PAUSEPLAYBACK = 14,
    CMD_DESTROYVCON = 15,
    CMD_CALL = 16,
    CMD_HANGUP = 17,
    CMD_TALKSEND = 18,
    CMD_SEARCHDEVICE = 19,
    CMD_PULLALARMMSG = 20,
    CMD_STARTDOWNLOAD = 21,
    CMD_STOPDOWNLOAD = 22,
    CMD_RELEASEP2P = 23,
    // The connection's own: one reconnect attempt of the retry driver, run on the task
    // thread like every other use of the connector (VXConnect_reconnect.cpp).
    CMD_RECONNECT = 40,
    // StartDisconnectThread's close: DoDisconnect whenever a library handle exists,
    // logged in or not (command 9 runs only while connected).
    CMD_DISCONNECT_HANDLE = 41,
};

// The sub-command of a pause or continue that the page asked for, as against one that
// the decode thread queues for flow control.
constexpr int32_t kPlaybackByUser = 1;

struct ConnectCommand {
    int32_t cmdno = -1;                          // 1..23, CMD_RECONNECT, CMD_DISCONNECT_HANDLE; else ignored
    char connectString[kConnectStringSize] = {};  // command 1
    char verifyString[kVerifyStringSize] = {};    // command 1; secret, never logged
    int32_t startTime = 0;
    int32_t endTime = 0;
    int32_t channelNo = 0;                       // negative: the command is never queued
    int32_t stream = 0;
    int32_t subCommand = 0;                      // PTZ action
    uint8_t* payload = nullptr;                  // owned heap copy (new[]), or null
    int32_t payloadLength = 0;
    int32_t extra1 = 0;
    int32_t extra2 = 0;                          // never written
    int32_t extra3 = 0;
    int32_t extra4 = 0;
    void* extra5 = nullptr;                      // TalkPacket (command 18), the queuer's
    void* callback = nullptr;                    // result callback (command 19)
};

// The talk packet block of command 18: the values SendAudioPacket passes on. It stays
// the queuer's: it, and what it points to, must outlive the command's run (the queue
// holds only its address); the task thread only reads it.
struct TalkPacket {
    const uint8_t* data = nullptr;
    int length = 0;
    uint64_t timestamp = 0;
    const char* encoding = nullptr;
    int sampleRate = 0;
    int bitsPerSample = 0;
    int count = 0;
    float value = 0.0f;
};

// Clears the strings (so no secret outlives the command) and frees the payload.
void WipeConnectCommand(ConnectCommand* command);
