#pragma once
// Callbacks that a VXMedia's owner (the connection) installs, and what a recording's
// stop reports to it.
#include <cstdint>

// Result of one snapshot request: ok is 1 after the PNG file was written completely,
// 0 on any failure (no encoder, conversion failed, file not creatable, short write,
// empty encoder output). fileName is the name the request carried (valid for the call
// only); user is the owner value given to VXMedia::CaptureImage. Called on the
// connection's decode thread, inside DecodeVideo: it must not decode or call back into
// the same VXMedia's snapshot operations.
typedef void (*CaptureResultCallback)(int ok, const char* fileName, void* user);

// Recording event (event code, value, owner value). Stored when recording starts;
// the media object never calls it.
typedef void (*RecordEventCallback)(int event, int value, void* user);

// What stopping a recording did with its file (VXMedia::StopRecord).
enum RecordStopResult {
    RECORD_STOP_NO_FILE = 0,    // none open, or it wrote no file: nothing at the name changed
    RECORD_STOP_KEPT = 1,       // its file is at the name
    RECORD_STOP_DISCARDED = 2,  // shorter than the caller keeps: removed, a file that was there left whole
};
