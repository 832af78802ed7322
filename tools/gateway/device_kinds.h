// The kinds of device the test gateway can serve, each chosen by an option
// of its own on the command line (--echo; a simulated command module adds
// --mainframe FILE). A kind registers itself from its source file when the
// program starts.
#pragma once

#include "tools/gateway/message_device.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gateway {

struct DeviceKind {
    std::string option;     // "--echo"
    std::string valueName;  // "FILE" when the option takes a value, else empty
    std::string help;       // one line for --help
    // The device, or none with the reason (naming the file or value).
    std::function<std::unique_ptr<MessageDevice>(const std::string &value, std::string &error)> make;
};

// For a static initializer: `static const bool registered = registerDeviceKind({...});`
bool registerDeviceKind(DeviceKind kind);
const std::vector<DeviceKind> &deviceKinds();

} // namespace gateway
