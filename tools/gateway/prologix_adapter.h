// The gateway as a Prologix-style GPIB adapter in controller mode, on a
// pseudo-terminal (as a USB adapter's serial line) and on a TCP port (as the
// LAN model): lines starting with an unescaped "++" are the adapter's own
// commands, any other line is a message for the device addressed with
// ++addr (CR, LF, ESC and '+' in it escaped by ESC), and ++read sends the
// device's answer back up to its EOI. A read with no answer sends nothing.
#pragma once

#include "tools/gateway/bus.h"

#include <string>
#include <string_view>

namespace gateway {

// One adapter's state on one line: bytes in, bytes to send back.
class PrologixAdapter {
public:
    explicit PrologixAdapter(Bus &bus, unsigned readTimeoutMs = 200)
        : bus_(bus), readTimeoutMs_(readTimeoutMs)
    {
    }
    std::string feed(std::string_view bytes);

private:
    std::string endLine();
    std::string command(const std::string &line);
    bool addressed() const { return pad_ == bus_.pad() && sad_ == bus_.sad(); }

    Bus &bus_;
    unsigned readTimeoutMs_;
    std::string line_;
    bool escaped_ = false;
    bool command_ = false;   // the line began with an unescaped "++"
    std::size_t plain_ = 0;  // unescaped '+' at the line's start
    int pad_ = -1;
    int sad_ = -1;
};

// Serves adapters on a new pseudo-terminal (its slave's path in `path`) and
// on a TCP port on 127.0.0.1, in threads of their own.
bool servePrologixPty(Bus &bus, std::string &path, std::string &error);
bool servePrologixTcp(Bus &bus, std::uint16_t &port, std::string &error);

} // namespace gateway
