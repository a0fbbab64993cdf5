#pragma once
// The command record of both engine queues: the draw-command queue drained on the main
// (GL) thread, and the connect queue run by the connect thread.
//
// Ownership: a queued record belongs to the queue until the consumer takes it; the
// consumer frees it after running it when autoDelete is 1, otherwise the producer owns
// it (the per-window frame records of a wall's queue live as long as the queue).
#include <cstdint>

enum GlesCommandNumber : int32_t {
    GLES_COMMAND_DRAWREQUEST = 2,
    GLES_COMMAND_VIDEOFRAME = 3,
    GLES_COMMAND_FRAMETIME = 4,
    GLES_COMMAND_CONNECT = 6,
    GLES_COMMAND_CLOSECHANNEL = 7,
    GLES_COMMAND_TEXT = 8,
    GLES_COMMAND_VIEWANGLE = 9,
    GLES_COMMAND_STARTLOADING = 12,
    GLES_COMMAND_STOPLOADING = 13,
    GLES_COMMAND_MOTIONTRACK = 14,
    GLES_COMMAND_SWITCHMODE = 15,
    GLES_COMMAND_RESIZE = 16,
    GLES_COMMAND_OPENSTREAM = 17,
    GLES_COMMAND_STOPMOTIONTRACKING = 19,
    GLES_COMMAND_CONNECTONLY = 20,
    GLES_COMMAND_DISCONNECT = 21,
    GLES_COMMAND_STARTPLAYBACK = 22,
    GLES_COMMAND_READPIXELS = 24,
    GLES_COMMAND_SYNCDRAW = 25,
    GLES_COMMAND_PAUSEPLAYBACK = 26,
    GLES_COMMAND_DISCONNECTALL = 30,
};

struct GlesCommand {
    // Command number; for a producer that waits, also the done word the drain clears
    // (atomic exchange).
    int32_t command;
    int32_t width;   // picture or region width; x extent for commands 9 and 14
    int32_t height;  // picture or region height; y extent for commands 9 and 14
    uint8_t autoDelete;
    // Command 3 from a frame record: the connection object whose decoder holds the
    // picture; command 24: the destination buffer; synchronous command 3: the picture.
    void* data;
    int32_t length;  // length of data where it is a buffer
    int32_t extra;   // spare; a frame record repeats the picture size in it; the view for 14
    uint8_t optionA;
    uint8_t optionB;
    int32_t index;      // window 0..63
    char ConnStr[128];  // connection string, or the text of commands 4 and 8 (NUL-terminated)
    char verify[40];    // verify string (connect queue); wiped after use
    int32_t StreamID;   // stream; start time of command 22
    // Channel; in a frame record the busy count, changed only atomically; for 14 the
    // wall-mount flag.
    int32_t channel;
    int32_t x;  // region origin (24), aim point (9, 14); end time of command 22
    int32_t y;
    // The connection's id in its table (connect queue); 0 none. An id, not an address,
    // so a record queued for a connection destroyed meanwhile finds nothing.
    uint32_t conn;
};

// A zero-filled heap record with the given number and window, auto-deleted by its consumer.
GlesCommand* NewGlesCommand(int32_t command, int32_t index);

// Copies text into ConnStr with a bound, always NUL-terminated.
void SetGlesCommandText(GlesCommand* record, const char* text);
