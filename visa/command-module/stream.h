// A byte stream to a controller: a TCP connection or a serial device, read
// and written without blocking, each wait bounded by a deadline with poll().
// A closed or failed peer is VI_ERROR_CONN_LOST, a deadline passed
// VI_ERROR_TMO.
#pragma once

#include "platform/visa.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace cmdmod {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

inline Deadline deadlineIn(unsigned milliseconds)
{
    return Clock::now() + std::chrono::milliseconds(milliseconds);
}

class FdStream {
public:
    FdStream() = default;
    explicit FdStream(int fd) : fd_(fd) {}
    ~FdStream() { close(); }
    FdStream(FdStream &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FdStream &operator=(FdStream &&other) noexcept;
    FdStream(const FdStream &) = delete;
    FdStream &operator=(const FdStream &) = delete;

    // A TCP connection to HOST:PORT (a name or an address), made within the
    // time given. VI_ERROR_RSRC_NFOUND for a host that cannot be resolved or
    // a port nobody listens on, VI_ERROR_TMO when nothing answers.
    static ViStatus connectTcp(const std::string &host, std::uint16_t port, unsigned timeoutMs,
                               FdStream &out, std::string &error);
    // A serial device in raw mode at 115200 baud, 8 bits, no parity.
    static ViStatus openSerial(const std::string &path, FdStream &out, std::string &error);

    // Sends every byte before the deadline.
    ViStatus send(std::string_view data, Deadline deadline, std::string &error);
    // Appends what is there to read (at least one byte, at most `most`).
    ViStatus receive(std::string &to, std::size_t most, Deadline deadline, std::string &error);
    // Drops whatever is waiting to be read now.
    void drain();

    bool isOpen() const { return fd_ >= 0; }
    void close();

private:
    int fd_ = -1;
};

} // namespace cmdmod
