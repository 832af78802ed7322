// The byte stream on Windows: a Winsock socket in non-blocking mode waited on
// with WSAPoll, or a COM port read and written with per-call timeouts
// (COMMTIMEOUTS) and waited for in steps of a millisecond, so no wait
// outlasts its deadline.
#include "visa/command-module/stream.h"

#include "winapi/text.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <mutex>

namespace cmdmod {
namespace {

// Winsock is started once for the process and never stopped: a stream may
// be open until the process ends.
bool startWinsock(std::string &error)
{
    // call_once makes concurrent first callers wait for the one WSAStartup. Its result stays in
    // `started`, so a failure is reported again on every later call without a retry. WSAStartup
    // returns its error code directly, which is why that value is turned into text.
    static std::once_flag once;
    static int started = -1;
    std::call_once(once, [] {
        WSADATA data;
        started = WSAStartup(MAKEWORD(2, 2), &data);
    });
    if (started != 0) {
        error = "Winsock cannot be started: " + wintext::errorText(static_cast<unsigned long>(started));
        return false;
    }
    return true;
}

// Native is an integer that holds either a SOCKET or a HANDLE; serial_ says which of these two
// conversions applies.
SOCKET socketOf(ByteStream::Native native) { return static_cast<SOCKET>(native); }
HANDLE handleOf(ByteStream::Native native) { return reinterpret_cast<HANDLE>(native); }

// Waits for `events` on the socket until the deadline: 1 ready, 0 timed out,
// -1 failed (WSAGetLastError() says why).
int waitFor(SOCKET s, short events, Deadline deadline)
{
    // Any SOCKET_ERROR is returned as a failure. The time left is recomputed on each pass, so an
    // early wake-up waits only for the remainder.
    for (;;) {
        WSAPOLLFD p{};
        p.fd = s;
        p.events = events;
        const int n = WSAPoll(&p, 1, millisecondsLeft(deadline));
        if (n == SOCKET_ERROR)
            return -1;
        if (n == 0) {
            if (Clock::now() >= deadline)
                return 0;
            continue; // woken a little early by the rounding to milliseconds
        }
        return 1;
    }
}

std::string socketError() { return wintext::errorText(static_cast<unsigned long>(WSAGetLastError())); }
std::string systemError() { return wintext::errorText(GetLastError()); }

// The port's timeouts: a read returns at once with what has arrived (the
// caller waits for more in short steps until its deadline, which behaves the
// same on Windows's serial drivers and on Wine's); a write ends by the
// deadline.
bool setPortTimeouts(HANDLE port, Deadline deadline)
{
    // Called before each ReadFile or WriteFile because the time left shrinks between calls; a
    // deadline 250 ms away makes the write timeout 250 ms.
    const DWORD left = static_cast<DWORD>(millisecondsLeft(deadline));
    COMMTIMEOUTS t{};
    // A MAXDWORD interval with both read totals at zero is the documented setting for a ReadFile
    // that returns at once with the bytes already received, even none.
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = 0;
    t.ReadTotalTimeoutConstant = 0;
    t.WriteTotalTimeoutMultiplier = 0;
    // Zero write totals would mean no write timeout at all, so a deadline already passed becomes 1
    // ms instead.
    t.WriteTotalTimeoutConstant = left == 0 ? 1 : left;
    return SetCommTimeouts(port, &t) != 0;
}

} // namespace

ByteStream &ByteStream::operator=(ByteStream &&other) noexcept
{
    // Checked against self so close() does not shut the handle being taken; the source is left at
    // kNone so only one stream closes it.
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
    // serial_ picks the closing call, since a COM port handle and a socket are closed by different
    // functions.
    if (fd_ != kNone) {
        if (serial_)
            CloseHandle(handleOf(fd_));
        else
            closesocket(socketOf(fd_));
    }
    fd_ = kNone;
}

ViStatus ByteStream::connectTcp(const std::string &host, std::uint16_t port, unsigned timeoutMs,
                                ByteStream &out, std::string &error)
{
    // Winsock must be started before any name lookup or socket call in this process.
    if (!startWinsock(error))
        return VI_ERROR_SYSTEM_ERROR;
    std::wstring wideHost;
    if (!wintext::toWide(host, wideHost)) {
        error = "host \"" + host + "\": not UTF-8";
        return VI_ERROR_RSRC_NFOUND;
    }
    const std::string service = std::to_string(port);
    std::wstring wideService;
    // The port's decimal digits are plain ASCII, so this conversion is left unchecked.
    wintext::toWide(service, wideService);
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    ADDRINFOW *found = nullptr;
    if (GetAddrInfoW(wideHost.c_str(), wideService.c_str(), &hints, &found) != 0) {
        error = "host \"" + host + "\": " + socketError();
        return VI_ERROR_RSRC_NFOUND;
    }
    const Deadline deadline = deadlineIn(timeoutMs);
    ViStatus status = VI_ERROR_RSRC_NFOUND;
    error = host + ":" + service + ": no address to connect to";
    for (ADDRINFOW *a = found; a; a = a->ai_next) {
        // Not inherited by programs this one starts.
        const SOCKET s = WSASocketW(a->ai_family, a->ai_socktype, a->ai_protocol, nullptr, 0,
                                    WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
        // An address the system cannot open a socket for is skipped, and the next is tried.
        if (s == INVALID_SOCKET)
            continue;
        ByteStream candidate(static_cast<Native>(s));
        u_long nonBlocking = 1;
        // Non-blocking so connect() returns WSAEWOULDBLOCK at once and the wait below is bounded
        // by the shared deadline.
        ioctlsocket(s, FIONBIO, &nonBlocking);
        int rc = ::connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen));
        std::string why;
        // Writability means the handshake has ended either way, and SO_ERROR then tells success
        // from refusal. why takes the poll's error when the wait itself failed, otherwise the text
        // of SO_ERROR.
        if (rc != 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
            const int ready = waitFor(s, POLLOUT, deadline);
            if (ready == 0) {
                error = host + ":" + service + ": no answer to the connection within " +
                        std::to_string(timeoutMs) + " ms";
                status = VI_ERROR_TMO;
                continue;
            }
            int soError = 0;
            int len = sizeof soError;
            getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&soError), &len);
            rc = soError == 0 && ready > 0 ? 0 : -1;
            why = ready < 0 ? socketError() : wintext::errorText(static_cast<unsigned long>(soError));
        } else if (rc != 0) {
            why = socketError();
        }
        // status and error keep the last address's failure, and a later success clears them; the
        // deadline taken before the loop spans all addresses.
        if (rc != 0) {
            error = host + ":" + service + ": " + why;
            status = VI_ERROR_RSRC_NFOUND;
            continue;
        }
        const BOOL one = TRUE;
        // Nagle's coalescing is turned off so each short command is sent at once.
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&one), sizeof one);
        out = std::move(candidate);
        status = VI_SUCCESS;
        error.clear();
        break;
    }
    FreeAddrInfoW(found);
    return status;
}

ViStatus ByteStream::openSerial(const std::string &path, ByteStream &out, std::string &error)
{
    // COM10 and above are reached only through the device namespace; so is
    // every port when named that way.
    std::wstring wide;
    if (!wintext::toWide(path, wide)) {
        error = path + ": not UTF-8";
        return VI_ERROR_RSRC_NFOUND;
    }
    if (wide.rfind(L"\\\\.\\", 0) != 0)
        wide.insert(0, L"\\\\.\\");
    // Share mode 0 asks for exclusive access. There is no overlapped flag, so ReadFile and
    // WriteFile are synchronous and bounded only by the COMMTIMEOUTS set before each call.
    const HANDLE port =
        CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        error = path + ": " + systemError();
        return VI_ERROR_RSRC_NFOUND;
    }
    ByteStream stream(reinterpret_cast<Native>(port), true);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // GetCommState fails on a handle that is not a communications device, which tells a wrong name
    // apart from a port.
    if (!GetCommState(port, &dcb)) {
        error = path + ": not a serial port (" + systemError() + ")";
        return VI_ERROR_RSRC_NFOUND;
    }
    // 8 data bits, no parity, one stop bit, binary mode and no hardware or XON/XOFF flow control,
    // with DTR and RTS held on.
    dcb.BaudRate = CBR_115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    // With fAbortOnError off, a framing or parity error does not make later reads and writes fail
    // until ClearCommError is called.
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(port, &dcb)) {
        error = path + ": cannot set raw mode at 115200 baud (" + systemError() + ")";
        return VI_ERROR_IO;
    }
    // Discards whatever was queued in either direction before the port was opened.
    PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR);
    out = std::move(stream);
    return VI_SUCCESS;
}

ViStatus ByteStream::send(std::string_view data, Deadline deadline, std::string &error)
{
    if (fd_ == kNone) {
        error = "the connection is closed";
        return VI_ERROR_CONN_LOST;
    }
    while (!data.empty()) {
        // Each call sends at most 64 KiB so the count fits the DWORD and int parameters; a
        // 100000-byte message goes out in pieces such as 65536 then 34464.
        const DWORD chunk = data.size() > 65536 ? 65536 : static_cast<DWORD>(data.size());
        if (serial_) {
            const HANDLE port = handleOf(fd_);
            if (!setPortTimeouts(port, deadline)) {
                error = "sending: " + systemError();
                return VI_ERROR_CONN_LOST;
            }
            DWORD written = 0;
            if (!WriteFile(port, data.data(), chunk, &written, nullptr)) {
                error = "sending: " + systemError();
                return VI_ERROR_CONN_LOST;
            }
            // WriteFile ends when its total timeout runs out, possibly with nothing written. Only
            // an empty write after the deadline is a timeout; otherwise the loop goes on with what
            // is left.
            if (written == 0 && Clock::now() >= deadline) {
                error = "the peer took nothing within the timeout";
                return VI_ERROR_TMO;
            }
            data.remove_prefix(written);
            continue;
        }
        const SOCKET s = socketOf(fd_);
        const int n = ::send(s, data.data(), static_cast<int>(chunk), 0);
        if (n > 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
            // POLLWRNORM is the WSAPoll flag for room to send normal data.
            const int ready = waitFor(s, POLLWRNORM, deadline);
            if (ready == 0) {
                error = "the peer took nothing within the timeout";
                return VI_ERROR_TMO;
            }
            if (ready < 0) {
                error = "waiting to send: " + socketError();
                return VI_ERROR_CONN_LOST;
            }
            continue;
        }
        error = "sending: " + (n == SOCKET_ERROR ? socketError() : std::string("nothing sent"));
        return VI_ERROR_CONN_LOST;
    }
    return VI_SUCCESS;
}

ViStatus ByteStream::receive(std::string &to, std::size_t most, Deadline deadline, std::string &error)
{
    if (fd_ == kNone) {
        error = "the connection is closed";
        return VI_ERROR_CONN_LOST;
    }
    char buffer[65536];
    // Capped to the 64 KiB buffer, which also keeps the count within int for recv and DWORD for
    // ReadFile.
    const int want = static_cast<int>(most < sizeof buffer ? most : sizeof buffer);
    if (serial_) {
        const HANDLE port = handleOf(fd_);
        // The port read returns at once, so waiting is a loop: read, and if nothing came and the
        // deadline is still ahead, sleep about a millisecond and try again. Any bytes end the
        // call; the caller reads again for more.
        for (;;) {
            if (!setPortTimeouts(port, deadline)) {
                error = "receiving: " + systemError();
                return VI_ERROR_CONN_LOST;
            }
            DWORD got = 0;
            if (!ReadFile(port, buffer, static_cast<DWORD>(want), &got, nullptr)) {
                error = "receiving: " + systemError();
                return VI_ERROR_CONN_LOST;
            }
            if (got > 0) {
                to.append(buffer, got);
                return VI_SUCCESS;
            }
            if (Clock::now() >= deadline) {
                error = "no answer within the timeout";
                return VI_ERROR_TMO;
            }
            Sleep(1);
        }
    }
    const SOCKET s = socketOf(fd_);
    for (;;) {
        const int n = ::recv(s, buffer, want, 0);
        if (n > 0) {
            to.append(buffer, static_cast<std::size_t>(n));
            return VI_SUCCESS;
        }
        if (n == 0) {
            error = "the peer closed the connection";
            return VI_ERROR_CONN_LOST;
        }
        // SOCKET_ERROR with WSAEWOULDBLOCK means nothing has arrived yet; any other error ends the
        // connection.
        if (WSAGetLastError() != WSAEWOULDBLOCK) {
            error = "receiving: " + socketError();
            return VI_ERROR_CONN_LOST;
        }
        // A wake-up of any kind returns 1, and the next recv tells data from a closed peer.
        const int ready = waitFor(s, POLLRDNORM, deadline);
        if (ready == 0) {
            error = "no answer within the timeout";
            return VI_ERROR_TMO;
        }
        if (ready < 0) {
            error = "waiting for an answer: " + socketError();
            return VI_ERROR_CONN_LOST;
        }
    }
}

void ByteStream::drain()
{
    if (fd_ == kNone)
        return;
    char buffer[4096];
    if (serial_) {
        // A serial port's receive buffer is cleared in one call instead of being read out.
        PurgeComm(handleOf(fd_), PURGE_RXCLEAR);
        return;
    }
    // The socket is non-blocking, so this ends with WSAEWOULDBLOCK once nothing is left, or with 0
    // when the peer has closed.
    while (::recv(socketOf(fd_), buffer, sizeof buffer, 0) > 0) {
    }
}

} // namespace cmdmod
