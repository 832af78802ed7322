// A byte stream to a controller: a TCP connection or a serial device, read
// and written without blocking, each wait bounded by a deadline. A closed or
// failed peer is VI_ERROR_CONN_LOST, a deadline passed VI_ERROR_TMO.
// stream_posix.cpp makes it of a file descriptor and poll();
// stream_windows.cpp of a Winsock socket or a COM port's handle.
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

// What is left until the deadline in whole milliseconds, rounded up, for a
// system's wait: 0 once it has passed, at most 1000 s at a time.
inline int millisecondsLeft(Deadline deadline)
{
    const auto micro =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (micro <= 0)
        return 0;
    const auto left = (micro + 999) / 1000;
    return left > 1000000 ? 1000000 : static_cast<int>(left);
}

class ByteStream {
public:
#ifdef _WIN32
    // A SOCKET, or a COM port's HANDLE when `serial_`.
    using Native = std::uintptr_t;
    static constexpr Native kNone = ~Native{0};
#else
    using Native = int; // a file descriptor
    static constexpr Native kNone = -1;
#endif
    ByteStream() = default;
    explicit ByteStream(Native native, bool serial = false) : fd_(native), serial_(serial) {}
    ~ByteStream() { close(); }
    ByteStream(ByteStream &&other) noexcept : fd_(other.fd_), serial_(other.serial_) { other.fd_ = kNone; }
    ByteStream &operator=(ByteStream &&other) noexcept;
    ByteStream(const ByteStream &) = delete;
    ByteStream &operator=(const ByteStream &) = delete;

    // A TCP connection to HOST:PORT (a name or an address), made within the
    // time given. VI_ERROR_RSRC_NFOUND for a host that cannot be resolved or
    // a port nobody listens on, VI_ERROR_TMO when nothing answers.
    static ViStatus connectTcp(const std::string &host, std::uint16_t port, unsigned timeoutMs,
                               ByteStream &out, std::string &error);
    // A serial device in raw mode at 115200 baud, 8 bits, no parity: a
    // device's path (/dev/ttyUSB0), or on Windows a port's name (COM3).
    static ViStatus openSerial(const std::string &path, ByteStream &out, std::string &error);

    // Sends every byte before the deadline.
    ViStatus send(std::string_view data, Deadline deadline, std::string &error);
    // Appends what is there to read (at least one byte, at most `most`).
    ViStatus receive(std::string &to, std::size_t most, Deadline deadline, std::string &error);
    // Drops whatever is waiting to be read now.
    void drain();

    bool isOpen() const { return fd_ != kNone; }
    void close();

private:
    Native fd_ = kNone;
    bool serial_ = false;
};

} // namespace cmdmod
