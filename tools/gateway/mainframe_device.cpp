// --mainframe FILE: the gateway serves a GPIB-VXI command module's system
// instrument over the simulated mainframe the file describes (the
// simulator's YAML, docs/simulator.md), so that the command-module back end,
// tmv72ctl, the panel and PyVISA reach its devices as through a real
// LAN/GPIB gateway.
#include "tools/gateway/device_kinds.h"
#include "tools/gateway/simulated_command_module.h"

namespace gateway {
namespace {

const bool registered = registerDeviceKind({
    "--mainframe",
    "FILE",
    "a command module's system instrument over the simulated mainframe of FILE",
    [](const std::string &file, std::string &error) -> std::unique_ptr<MessageDevice> {
        return SimulatedCommandModule::load(file, error);
    },
});

} // namespace
} // namespace gateway
