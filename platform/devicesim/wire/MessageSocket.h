#pragma once
// Blocking message I/O on a connected stream socket, shared by the simulator and the
// stand-in libraries. Sockets never raise SIGPIPE (MSG_NOSIGNAL).
#include "devicesim/Wire.h"

#include <string>
#include <vector>

namespace devicesim::wire {

// Reads one whole message. Returns false on end of stream, a socket error or a header
// that fails parseHeader; *why then says which (never null on false).
bool readMessage(int fd, Header* header, std::vector<uint8_t>* payload, const char** why);

// Writes all bytes; false when the peer is gone.
bool writeAll(int fd, const uint8_t* data, size_t size);

// Connects to host:port (a loopback address already checked by the caller) within
// timeoutMs. Returns the socket, or -1.
int connectTcp(const std::string& host, uint16_t port, int timeoutMs);

// The simulator address of the stand-ins: DEVICESIM_ADDR when set, else
// 127.0.0.1:17800. False when the variable names anything but a loopback address.
bool simulatorAddress(std::string* host, uint16_t* port);

// Milliseconds the stand-ins wait for a reply: DEVICESIM_TIMEOUT_MS when set to
// 1..600000, else `fallback`.
int replyTimeoutMs(int fallback);

}  // namespace devicesim::wire
