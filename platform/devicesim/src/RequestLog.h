#pragma once
// One line of words for a request a client sent, for the simulator's --verbose log:
// the request's name and the fields a person watching wants (device, channel, action),
// never a password or a verify token. A payload too short for its fields shows what could
// be read; nothing here trusts its lengths.
#include "devicesim/Wire.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace devicesim {

// "ptz channel 0 action 2 (2, 0)", "open stream channel 0 stream 1", ...; the type's
// number for a type that is no request.
std::string describeRequest(wire::MsgType type, const uint8_t* payload, size_t size);

}  // namespace devicesim
