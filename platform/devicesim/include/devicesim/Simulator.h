#pragma once
// The device simulator: any number of cameras and recorders behind one loopback port.
//
// start() binds the listening socket, encodes the media of the configured devices and
// starts the accept and pump threads; it returns once clients can connect. Each client
// link gets a reader and a writer thread; one pump thread paces every live stream and
// playback. All public functions are thread-safe. The destructor stops everything.
//
// What clients asked for that a test wants to check (pan-tilt-zoom commands, data
// requests, talk, TUTK IO controls) is recorded and returned by the getters below as copies.
#include "devicesim/DeviceConfig.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace devicesim {

struct PtzRecord {
    std::string device;   // device id (or UID, or address when it has neither)
    std::string proto;    // "lynk", "hlnet", "tutk"
    int channel = 0, action = 0, start = 0, p1 = 0, p2 = 0;
};

struct DataRecord {
    std::string device, proto;
    int kind = 0;          // 0 remote setup, 1 data channel by number, 2 named channel
    uint32_t channel = 0;  // channel number, or the named channel's id
    std::string name;      // named channel ("RemoteSetup")
    std::string data;      // request bytes
    std::string reply;     // what was answered
};

struct TalkRecord {
    std::string device, proto;
    int calls = 0, hangups = 0;
    uint64_t packets = 0, bytes = 0;
    std::string lastEncoding;
};

// A TUTK IO control as the device received it.
struct IoCtrlRecord {
    std::string device;      // UID
    int avChannel = 0;       // the AV channel it came on
    uint32_t type = 0;
    std::vector<uint8_t> data;
};

struct SimStats {
    uint64_t framesSent = 0;      // frames queued to links (all links, all time)
    uint64_t bytesSent = 0;       // their payload bytes
    uint64_t framesDropped = 0;   // frames a full send queue refused
    int links = 0;                // links open now
    int malformedLinks = 0;       // links closed for a malformed message
};

class Simulator {
public:
    // listen: "127.0.0.1:PORT", PORT 0 for an ephemeral port; loopback only.
    // Null with *error when the address is refused, the port is taken, or a device's
    // configuration is invalid (see validateDevice) or its media cannot be encoded.
    static std::unique_ptr<Simulator> start(const SimConfig& config,
                                            const std::string& listen = "127.0.0.1:0",
                                            std::string* error = nullptr,
                                            bool verbose = false);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    uint16_t port() const;
    // "127.0.0.1:PORT": the value for DEVICESIM_ADDR.
    std::string address() const;

    // Adds a device while running; false with *error as for start().
    bool addDevice(const DeviceConfig& device, std::string* error = nullptr);
    // Replaces the fault switches of the device whose id, UID or address is `key`; they
    // apply to new requests and to the frames sent from now on. False when not found.
    bool setFaults(const std::string& key, const Faults& faults);

    std::vector<PtzRecord> ptzRecords() const;
    std::vector<DataRecord> dataRecords() const;
    // The files the device whose id, UID or address is `key` serves, with the contents
    // made at start-up; empty when not found.
    std::vector<StoredFile> storedFiles(const std::string& key) const;
    std::vector<TalkRecord> talkRecords() const;
    std::vector<IoCtrlRecord> ioctrlRecords() const;
    SimStats stats() const;

    // Closes every client link at once without a Disconnect message (a device that
    // vanishes). The simulator keeps listening.
    void dropAllLinks();

    struct Impl;

private:
    explicit Simulator(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Checks a device's configuration: sizes, frame rates, GOP, channel count (1..64),
// recordings inside their channel range, text lengths. False with *error.
bool validateDevice(const DeviceConfig& device, std::string* error);

}  // namespace devicesim
