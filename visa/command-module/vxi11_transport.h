// The command module behind a VXI-11 LAN/GPIB gateway: one link to the
// device the URL names (gpib0,9,0 for the system instrument at primary 9).
#pragma once

#include "visa/command-module/transport.h"
#include "visa/command-module/vxi11.h"

namespace cmdmod {

class Vxi11Transport : public Transport {
public:
    Vxi11Transport(std::string host, std::uint16_t portmapperPort, std::string device);

    ViStatus connect(std::string &error) override;
    ViStatus write(std::string_view message) override;
    ViStatus read(std::string &answer, std::size_t limit) override;
    void setTimeout(unsigned milliseconds) override { timeoutMs_ = milliseconds; }
    std::string describe() const override;

    // device_lock and device_unlock on this link, for sessions that lock.
    ViStatus lock(unsigned lockTimeoutMs) override;
    ViStatus unlock() override;

    // The last failure's line, for the trace.
    const std::string &lastError() const { return error_; }

private:
    std::string host_;
    std::uint16_t portmapperPort_;
    std::string device_;
    unsigned timeoutMs_ = 2000;
    vxi11::Link link_;
    std::string error_;
};

} // namespace cmdmod
