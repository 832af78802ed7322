// tmv72-gateway: a LAN/GPIB gateway and a Prologix-style adapter on
// loopback, for the tests of the command module's wire. It serves one
// device, at GPIB primary --pad (9) and secondary --sad (0), through
//   a VXI-11 core channel with a portmapper of its own (no rpcbind),
//   an adapter on a pseudo-terminal and one on a TCP port,
// and prints, once all listen:
//   portmapper <port>
//   prologix <pseudo-terminal's path>
//   prologix-tcp <port>
// For fault tests: --die-after N ends the process at the VXI-11 call after
// the Nth, --mute-after N stops answering from then on; SIGUSR1 ends it at
// once, SIGUSR2 stops the answers.
#include "tools/gateway/bus.h"
#include "tools/gateway/device_kinds.h"
#include "tools/gateway/prologix_adapter.h"
#include "tools/gateway/vxi11_server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

gateway::Faults faults;

void onSignal(int signal)
{
    if (signal == SIGUSR1)
        ::_exit(3);
    faults.mute = true;
}

int usage(const char *problem)
{
    std::fprintf(stderr, "tmv72-gateway: %s\n", problem);
    std::fprintf(stderr,
                 "usage: tmv72-gateway [--pad N] [--sad N|none] [--max-recv BYTES]\n"
                 "                     [--die-after CALLS] [--mute-after CALLS] [DEVICE]\n"
                 "DEVICE (one):\n");
    for (const auto &kind : gateway::deviceKinds())
        std::fprintf(stderr, "  %s%s%s  %s\n", kind.option.c_str(), kind.valueName.empty() ? "" : " ",
                     kind.valueName.c_str(), kind.help.c_str());
    return 2;
}

// A whole decimal number within [low, high].
bool number(const char *text, long low, long high, long &value)
{
    char *end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return *text && !*end && errno == 0 && value >= low && value <= high;
}

} // namespace

int main(int argc, char **argv)
{
    long pad = 9, sad = 0, maxRecv = 1024;
    const gateway::DeviceKind *kind = nullptr;
    std::string kindValue;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        const auto need = [&](const char *what, long low, long high, long &to) {
            if (!value || !number(value, low, high, to)) {
                const std::string problem = option + " takes " + what;
                std::exit(usage(problem.c_str()));
            }
            ++i;
        };
        if (option == "--pad") {
            need("a primary address from 0 to 30", 0, 30, pad);
        } else if (option == "--sad") {
            if (value && std::strcmp(value, "none") == 0) {
                sad = -1;
                ++i;
            } else {
                need("a secondary address from 0 to 30, or none", 0, 30, sad);
            }
        } else if (option == "--max-recv") {
            need("a size from 16 to 1048576 bytes", 16, 1 << 20, maxRecv);
        } else if (option == "--die-after") {
            need("a number of calls", 0, 1L << 30, faults.dieAfter);
        } else if (option == "--mute-after") {
            need("a number of calls", 0, 1L << 30, faults.muteAfter);
        } else if (option == "--help") {
            usage("serves one GPIB device on loopback");
            return 0;
        } else {
            const gateway::DeviceKind *found = nullptr;
            for (const auto &k : gateway::deviceKinds())
                if (k.option == option)
                    found = &k;
            if (!found)
                return usage(("unknown option " + option).c_str());
            if (kind)
                return usage("more than one device");
            kind = found;
            if (!kind->valueName.empty()) {
                if (!value)
                    return usage((option + " takes " + kind->valueName).c_str());
                kindValue = value;
                ++i;
            }
        }
    }
    if (!kind) {
        for (const auto &k : gateway::deviceKinds())
            if (k.option == "--echo")
                kind = &k;
    }
    if (!kind)
        return usage("no device");
    std::string error;
    auto device = kind->make(kindValue, error);
    if (!device) {
        std::fprintf(stderr, "tmv72-gateway: %s\n", error.c_str());
        return 1;
    }

    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGUSR1, onSignal);
    std::signal(SIGUSR2, onSignal);

    gateway::Bus bus(std::move(device), static_cast<int>(pad), static_cast<int>(sad));
    gateway::Vxi11Options options;
    options.maxRecvSize = static_cast<std::uint32_t>(maxRecv);
    gateway::Vxi11Server vxi11(bus, faults, options);
    std::string ptyPath;
    std::uint16_t prologixPort = 0;
    if (!vxi11.start(error) || !gateway::servePrologixPty(bus, ptyPath, error) ||
        !gateway::servePrologixTcp(bus, prologixPort, error)) {
        std::fprintf(stderr, "tmv72-gateway: %s\n", error.c_str());
        return 1;
    }
    std::printf("portmapper %u\nprologix %s\nprologix-tcp %u\n", unsigned(vxi11.portmapperPort()),
                ptyPath.c_str(), unsigned(prologixPort));
    std::fflush(stdout);
    for (;;)
        ::pause();
}
