/*
 * Moves whole messages over a stream socket and opens the connection they travel on. readMessage()
 * reads the fixed-size header first, has parseHeader() check it, and only then reads the payload
 * length the header names. The two environment lookups at the end supply the simulator's address
 * and the reply time-out, with defaults when a variable is unset or empty.
 */
#include "MessageSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace devicesim::wire {

namespace {
bool readAll(int fd, uint8_t* p, size_t n)
{
    // A stream may deliver a message in pieces, so this loops until n bytes are in; end of stream
    // before that counts as failure.
    while (n) {
        const ssize_t got = ::recv(fd, p, n, 0);
        if (got == 0)
            return false;
        if (got < 0) {
            // A signal that interrupts the call is no error; the read resumes where it stopped.
            if (errno == EINTR)
                continue;
            return false;
        }
        p += got;
        n -= size_t(got);
    }
    return true;
}
}  // namespace

bool readMessage(int fd, Header* header, std::vector<uint8_t>* payload, const char** why)
{
    uint8_t head[kHeaderSize];
    if (!readAll(fd, head, sizeof head)) {
        *why = "link closed";
        return false;
    }
    if (!parseHeader(head, header, why))
        return false;
    // parseHeader() has already capped the length at kMaxPayload, which bounds this allocation.
    payload->resize(header->length);
    if (header->length && !readAll(fd, payload->data(), header->length)) {
        *why = "link closed inside a message";
        return false;
    }
    return true;
}

bool writeAll(int fd, const uint8_t* data, size_t size)
{
    while (size) {
        const ssize_t put = ::send(fd, data, size, MSG_NOSIGNAL);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // send() may accept only part of the data; the loop goes on with the rest.
        data += put;
        size -= size_t(put);
    }
    return true;
}

int connectTcp(const std::string& host, uint16_t port, int timeoutMs)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &sa.sin_addr) != 1)
        return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    // The socket starts non-blocking so that poll() can limit the wait; connect() then normally
    // reports EINPROGRESS.
    if (rc < 0 && errno == EINPROGRESS) {
        pollfd pfd{fd, POLLOUT, 0};
        rc = ::poll(&pfd, 1, timeoutMs);
        int err = 0;
        socklen_t len = sizeof err;
        // poll() also wakes when the connection is refused, so SO_ERROR decides whether it really
        // succeeded. A time-out gives rc 0 from poll() and ends as -1.
        if (rc == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
            rc = 0;
        else
            rc = -1;
    }
    if (rc < 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Small requests go out at once instead of waiting to be merged with later data.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool simulatorAddress(std::string* host, uint16_t* port)
{
    const char* env = std::getenv("DEVICESIM_ADDR");
    return parseLoopbackAddress(env && *env ? env : "127.0.0.1:17800", host, port);
}

int replyTimeoutMs(int fallback)
{
    const char* env = std::getenv("DEVICESIM_TIMEOUT_MS");
    if (!env || !*env)
        return fallback;
    char* end = nullptr;
    const long v = std::strtol(env, &end, 10);
    // Trailing text such as "500ms" leaves *end non-zero and selects the fallback, as do 0 and
    // 600001.
    if (*end || v < 1 || v > 600000)
        return fallback;
    return int(v);
}

}  // namespace devicesim::wire
