// The command module behind a Prologix-style GPIB adapter (AR488 and the
// like) on a serial line or on TCP. The adapter is made the controller with
// no automatic read, EOI on the last byte and nothing appended
// (++mode 1, ++auto 0, ++eoi 1, ++eos 3) and addressed (++addr); a message
// goes out with CR, LF, ESC and '+' escaped by ESC and ends with LF; an
// answer is asked for with ++read eoi and ends with the device's LF, past
// any IEEE 488.2 definite-length block in it.
#pragma once

#include "visa/command-module/stream.h"
#include "visa/command-module/transport.h"

#include <cstdint>

namespace cmdmod {

// A message's bytes as the adapter takes them on its line.
std::string prologixEscape(std::string_view message);

// Where a device's answer ends: just past its terminating LF, skipping the
// bytes of definite-length blocks (#<d><length><bytes>) that start the
// answer or follow a ',' or ';'. npos while it is not whole yet.
std::size_t prologixAnswerEnd(std::string_view received);

class PrologixTransport : public Transport {
public:
    struct Where {
        bool tcp = false;
        std::string path; // the serial device
        std::string host; // the LAN model
        std::uint16_t port = 1234;
        int pad = 9;
        int sad = -1;
    };
    explicit PrologixTransport(Where where) : where_(std::move(where)) {}

    ViStatus connect(std::string &error) override;
    ViStatus write(std::string_view message) override;
    ViStatus read(std::string &answer, std::size_t limit) override;
    void setTimeout(unsigned milliseconds) override { timeoutMs_ = milliseconds; }
    std::string describe() const override;

    const std::string &lastError() const { return error_; }

private:
    ViStatus send(std::string_view bytes);

    Where where_;
    unsigned timeoutMs_ = 2000;
    ByteStream stream_;
    std::string error_;
};

} // namespace cmdmod
