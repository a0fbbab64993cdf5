#pragma once
// Test helper: a hostile stand-in for the simulator. It accepts links on a loopback
// port, answers the first request (the stand-in's Hello) with success, then runs the
// test's script on the socket and closes the link. Used to fuzz the stand-ins.
#include <atomic>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace devicesim_test {

class FakeSimulator {
public:
    using Script = std::function<void(int fd)>;
    explicit FakeSimulator(Script script);
    ~FakeSimulator();
    std::string address() const;

private:
    void run();
    Script script_;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A random mutation of a valid message: flipped bits, an overwritten 4-byte window
// (length fields), a cut, junk appended or a random type.
std::vector<uint8_t> mutate(std::vector<uint8_t> msg, std::mt19937& rng);

}  // namespace devicesim_test
