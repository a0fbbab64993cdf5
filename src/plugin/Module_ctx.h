#pragma once
// The instance's records of the connections it started.

#include <cstdint>

class DemoInstance;

// One per live connection started by the instance.
struct Module_ctx {
    int usrdata;        // the page's "ctx"; the window index once bound to a window
    uint32_t conn;
    int winIndex;       // -1 after a plain "connect" until a window is bound
    uint8_t allowAudio;
    uint8_t isfisheye;
    uint8_t installmode;
    DemoInstance* instance;
};

// One per connection id the instance ever created; released ones are handed out again.
struct ConnItem {
    uint32_t conn;
    uint8_t released;
};
