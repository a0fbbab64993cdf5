#pragma once
// Fault switches of a device's TUTK side (part of Faults, DeviceConfig.h).

namespace devicesim {

struct TutkFaults {
    // The device takes every IO control and neither answers nor acts on any: no channel
    // count, no stream, no event list, no playback.
    bool silent = false;
    // The codec id every video frame information carries instead of the stream's own
    // (78 H.264, 80 H.265); 0 keeps the stream's.
    int videoCodecId = 0;
    // Every n-th video frame is padded beyond a receiver's 1 MB frame buffer; 0 never.
    int oversizeEvery = 0;
    // The first n record-play starts of a session are answered "busy" (another viewer
    // plays back); 0 never.
    int playbackBusy = 0;
};

}  // namespace devicesim
