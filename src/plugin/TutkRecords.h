#pragma once
// What the TUTK page commands take in from outside, checked where it enters: the LAN
// search's result records (from the network) and the channel-number request (from the
// page).
#include "tutk/tutksdk.h"

#include <cstddef>
#include <cstdint>
#include <string>

// One device found by the LAN search. Every text is terminated.
struct TutkFoundDevice {
    char uid[21];
    char ip[17];
    uint16_t port;
    char name[132];
};

// Size of one search result record, and where its fields start.
constexpr size_t kTutkSearchRecordSize = 208;

// Reads one record of kTutkSearchRecordSize bytes: the UID (at most 20 characters), the
// IP address (at most 16), the port and the name (at most 131), each ending at its
// terminator or at its limit, whatever the record holds.
TutkFoundDevice FoundDeviceFromRecord(const unsigned char* record);

// The page's uid, user and password, each cut to 63 characters, zero-filled.
tutk_online_request OnlineRequestFromPage(const std::string& uid, const std::string& user, const std::string& pwd);
