/*
 * Carries the command module's bytes over a TCP socket or a raw serial device on POSIX systems.
 * The descriptors are non-blocking and waited on with poll(), so every connect, send and receive
 * ends by a Deadline. connectTcp and openSerial build a stream and move it into `out` only once it
 * is fully set up. send and receive then work on the one descriptor in fd_, and serial_ records
 * which kind it is. receive returns after the first read that yields bytes, so callers gather an
 * answer by calling it again; drain throws away whatever is already waiting.
 */
#include "visa/command-module/stream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace cmdmod {
namespace {

// Waits for `events` on fd until the deadline: 1 ready, 0 timed out, -1 failed.
int waitFor(int fd, short events, Deadline deadline)
{
    // millisecondsLeft is asked again on every pass, so a retry after EINTR or an early wake-up
    // waits only for the time still left, not the whole timeout again.
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, millisecondsLeft(deadline));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0) {
            if (Clock::now() >= deadline)
                return 0;
            continue; // woken a little early by the rounding to milliseconds
        }
        return 1;
    }
}

} // namespace

ByteStream &ByteStream::operator=(ByteStream &&other) noexcept
{
    // The self-check keeps close() from shutting the very descriptor about to be taken over;
    // clearing other.fd_ leaves a single stream owning the descriptor.
    if (this != &other) {
        close();
        fd_ = other.fd_;
        serial_ = other.serial_;
        other.fd_ = kNone;
    }
    return *this;
}

void ByteStream::close()
{
    // Negative means no descriptor, so closing twice or closing a stream never opened does
    // nothing.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

ViStatus ByteStream::connectTcp(const std::string &host, std::uint16_t port, unsigned timeoutMs,
                              ByteStream &out, std::string &error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        error = "host \"" + host + "\": " + ::gai_strerror(rc);
        return VI_ERROR_RSRC_NFOUND;
    }
    // One deadline, taken after the name lookup, covers the attempts on all addresses together, so
    // a name with several addresses still ends within about timeoutMs.
    const Deadline deadline = deadlineIn(timeoutMs);
    // status and error keep the outcome of the last address tried, and a success clears them. If
    // the first address refuses and the second connects, the call returns VI_SUCCESS with an empty
    // error. If every address fails, the last one's reason is reported.
    ViStatus status = VI_ERROR_RSRC_NFOUND;
    error = host + ":" + service + ": no address to connect to";
    for (addrinfo *a = found; a; a = a->ai_next) {
        // Non-blocking from the start so connect() returns EINPROGRESS at once and the wait can be
        // bounded by poll(); close-on-exec keeps the socket out of programs this one starts.
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                                a->ai_protocol);
        if (fd < 0)
            continue;
        ByteStream candidate(fd);
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        // Writable means the handshake has ended, successfully or not; SO_ERROR then holds its
        // outcome, copied into errno so the message below reports it.
        if (rc != 0 && errno == EINPROGRESS) {
            const int ready = waitFor(fd, POLLOUT, deadline);
            if (ready == 0) {
                error = host + ":" + service + ": no answer to the connection within " +
                        std::to_string(timeoutMs) + " ms";
                status = VI_ERROR_TMO;
                continue;
            }
            int soError = 0;
            socklen_t len = sizeof soError;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
            rc = soError == 0 && ready > 0 ? 0 : -1;
            errno = soError;
        }
        if (rc != 0) {
            error = host + ":" + service + ": " + std::strerror(errno);
            status = VI_ERROR_RSRC_NFOUND;
            continue;
        }
        // TCP_NODELAY turns off Nagle's coalescing so a short command goes out at once instead of
        // waiting for more data or an acknowledgement.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // out is replaced only by a connected stream; a failed candidate never touches what out
        // held.
        out = std::move(candidate);
        status = VI_SUCCESS;
        error.clear();
        break;
    }
    ::freeaddrinfo(found);
    return status;
}

ViStatus ByteStream::openSerial(const std::string &path, ByteStream &out, std::string &error)
{
    // O_NOCTTY keeps the device from becoming this process's controlling terminal. O_NONBLOCK lets
    // open return without waiting for a carrier and makes an empty port read as EAGAIN, which
    // receive() waits out with poll().
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return VI_ERROR_RSRC_NFOUND;
    }
    ByteStream stream(fd, true);
    termios t{};
    // tcgetattr fails on anything that is not a terminal device, which tells a wrong path apart
    // from a port.
    if (::tcgetattr(fd, &t) != 0) {
        error = path + ": not a serial device (" + std::strerror(errno) + ")";
        return VI_ERROR_RSRC_NFOUND;
    }
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, B115200);
    ::cfsetospeed(&t, B115200);
    // After cfmakeraw (no echo, no line editing, 8-bit bytes), CLOCAL ignores the modem control
    // lines and CREAD turns the receiver on.
    t.c_cflag |= CLOCAL | CREAD;
    // VMIN 1 and VTIME 0 describe a read that waits for one byte, but the descriptor stays
    // non-blocking, so an empty port still reads as EAGAIN.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        error = path + ": cannot set raw mode at 115200 baud (" + std::strerror(errno) + ")";
        return VI_ERROR_IO;
    }
    ::tcflush(fd, TCIOFLUSH);
    out = std::move(stream);
    return VI_SUCCESS;
}

ViStatus ByteStream::send(std::string_view data, Deadline deadline, std::string &error)
{
    if (fd_ < 0) {
        error = "the connection is closed";
        return VI_ERROR_CONN_LOST;
    }
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error instead of a SIGPIPE that
        // would end the process. A serial device is not a socket, so send() fails with ENOTSOCK
        // and the bytes go through write() instead.
        ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK)
            n = ::write(fd_, data.data(), data.size());
        // Partial writes are normal on a non-blocking descriptor: the sent prefix is dropped and
        // the rest is tried again.
        if (n > 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int ready = waitFor(fd_, POLLOUT, deadline);
            if (ready == 0) {
                error = "the peer took nothing within the timeout";
                return VI_ERROR_TMO;
            }
            if (ready < 0) {
                error = std::string("waiting to send: ") + std::strerror(errno);
                return VI_ERROR_CONN_LOST;
            }
            continue;
        }
        // A return of 0 with bytes still to send counts as a lost connection and is not retried.
        error = std::string("sending: ") + (n < 0 ? std::strerror(errno) : "nothing sent");
        return VI_ERROR_CONN_LOST;
    }
    return VI_SUCCESS;
}

ViStatus ByteStream::receive(std::string &to, std::size_t most, Deadline deadline, std::string &error)
{
    if (fd_ < 0) {
        error = "the connection is closed";
        return VI_ERROR_CONN_LOST;
    }
    char buffer[65536];
    // At most 64 KiB per call. most must be above zero: a zero-length read returns 0, which is
    // taken below as the peer closing.
    const std::size_t want = most < sizeof buffer ? most : sizeof buffer;
    for (;;) {
        // One read with bytes ends the call even when fewer than `most` came.
        const ssize_t n = ::read(fd_, buffer, want);
        if (n > 0) {
            to.append(buffer, static_cast<std::size_t>(n));
            return VI_SUCCESS;
        }
        if (n == 0) {
            error = "the peer closed the connection";
            return VI_ERROR_CONN_LOST;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            error = std::string("receiving: ") + std::strerror(errno);
            return VI_ERROR_CONN_LOST;
        }
        // Only EAGAIN or EWOULDBLOCK reach here, meaning nothing has arrived yet, so wait for
        // input and read again.
        const int ready = waitFor(fd_, POLLIN, deadline);
        if (ready == 0) {
            error = "no answer within the timeout";
            return VI_ERROR_TMO;
        }
        if (ready < 0) {
            error = std::string("waiting for an answer: ") + std::strerror(errno);
            return VI_ERROR_CONN_LOST;
        }
    }
}

void ByteStream::drain()
{
    char buffer[4096];
    // Stops at the first read that returns nothing: 0 at end of stream, or -1 with EAGAIN once the
    // non-blocking descriptor is empty, so it never blocks.
    while (fd_ >= 0 && ::read(fd_, buffer, sizeof buffer) > 0) {
    }
}

} // namespace cmdmod
