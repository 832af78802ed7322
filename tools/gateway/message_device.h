// A GPIB device as the test gateway serves it, whatever the wire (VXI-11,
// a Prologix adapter on a pseudo-terminal, a stand-in linux-gpib): whole
// messages in, whole answers out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gateway {

class MessageDevice {
public:
    virtual ~MessageDevice() = default;
    // One whole message written to the device (its END seen).
    virtual void write(std::string_view message) = 0;
    // The device's answer waiting to be read, without a terminator; none
    // when the last messages asked nothing (a read then times out, as on a
    // real bus).
    virtual std::optional<std::string> read() = 0;
};

} // namespace gateway
