#pragma once
// What a LynkClient connector keeps for a device search: the callback and user value it
// was given, and its own copy of the last 104-byte device record, which the callback
// gets (a reporter's record is valid only during its call). Written by the connector's
// thread when the search starts, read by whoever relays a record.
#include "Network/VXP2PManager.h"

#include <cstdint>
#include <cstring>

struct DeviceSearchRelay {
    static constexpr size_t kRecordSize = 104;

    SearchDeviceCallback callback = nullptr;
    void* user = nullptr;
    uint8_t record[kRecordSize] = {};

    // Copies the record and hands the copy to the callback; nothing for a null record.
    void Relay(const void* source)
    {
        if (!source) {
            return;
        }
        std::memcpy(record, source, sizeof(record));
        if (callback) {
            callback(reinterpret_cast<intptr_t>(record), user);
        }
    }
};
