#pragma once
// What the recording entry points accept from the connection: checked here, once.
// No state; any thread.

// A file name the recorder may use: non-null, non-empty, shorter than 1024 bytes.
bool IsAcceptableRecordFileName(const char* fileName);

// The connection's audio type (1 AAC, 2 G.711 A-law, 3 G.711 mu-law) as the
// recorder's (MediaRecorder::AudioType); anything else is no audio.
int RecorderAudioType(int connectionAudioType);

// Video frame types that are recorded: 1 (key) and 2 (other). Side data (15),
// dropped frames (3) and anything else are not pictures.
bool IsRecordedVideoKind(int kind);

// The longest gap between two frames that a recording keeps in its time: a link that
// dropped and came back, a device that stalled. Anything longer is no real distance
// (a step of the device's clock, a stream from another time).
constexpr int kLongestRecordIntervalMs = 60000;

// The gap to the previous video frame in ms: 1..kLongestRecordIntervalMs as given,
// anything else 66 (one frame at the devices' usual 15 fps).
int RecordIntervalMs(int interval);
