// The command module behind a GPIB board driven by linux-gpib
// (gpib://BOARD/PAD[/SAD]). linux-gpib is not in Debian: its user
// library, libgpib.so.0, is loaded when the transport first connects (by that
// name through the system's library search, or from the file TMV72_LIBGPIB
// names), never linked, so the program builds and runs without it.
//
// The device is opened with ibdev (secondary address as 0x60 + n, EOI on the
// last byte written, no end-of-string character), cleared once with ibclr
// (which also tells whether anything listens there), written with ibwrt and
// read with ibrd until END. The thread's status (ThreadIbsta, ThreadIberr,
// ThreadIbcnt, or the globals ibsta, iberr, ibcnt of an older library) is
// read after each call: TIMO is VI_ERROR_TMO, any other ERR VI_ERROR_IO.
#pragma once

#include "visa/command-module/transport.h"

#include <memory>
#include <string>
#include <vector>

namespace cmdmod {

// linux-gpib's timeout code for a session's timeout: the smallest whose time
// is at least `milliseconds` (1 = 10 µs, 10 = 300 ms, 11 = 1 s, 12 = 3 s,
// ... 17 = 1000 s); 17 for anything longer, 0 (no timeout) for
// VI_TMO_INFINITE.
int linuxGpibTimeoutCode(unsigned long milliseconds);

// The status bits of ibsta the transport reads.
constexpr int kIbstaErr = 0x8000;
constexpr int kIbstaTimo = 0x4000;
constexpr int kIbstaEnd = 0x2000;

class LinuxGpibTransport : public Transport {
public:
    static constexpr const char *kSoname = "libgpib.so.0";
    static constexpr const char *kLibraryVariable = "TMV72_LIBGPIB";

    LinuxGpibTransport(int board, int pad, int sad);
    ~LinuxGpibTransport() override;
    LinuxGpibTransport(const LinuxGpibTransport &) = delete;
    LinuxGpibTransport &operator=(const LinuxGpibTransport &) = delete;

    ViStatus connect(std::string &error) override;
    ViStatus write(std::string_view message) override;
    ViStatus read(std::string &answer, std::size_t limit) override;
    void setTimeout(unsigned milliseconds) override;
    std::string describe() const override;

    const std::string &lastError() const { return error_; }

    struct Library; // the functions taken from libgpib.so.0

private:
    struct Result {
        int sta = 0;
        int err = 0;
        long count = 0;
    };
    Result result(int sta) const;
    ViStatus failure(const char *call, const Result &r);
    void release();

    int board_, pad_, sad_;
    unsigned timeoutMs_ = 2000;
    int timeoutCode_ = -1; // the one the device has, -1 before it is opened
    const Library *library_ = nullptr;
    int ud_ = -1;
    std::vector<char> chunk_;
    std::string error_;
};

} // namespace cmdmod
