// The gateway's VXI-11 side on loopback: a portmapper of its own (GETPORT
// for the core channel, no rpcbind) and the core channel, serving the bus's
// device as gpib0,<pad>[,<sad>] to any number of clients and links. For
// fault tests it can be told to die, or to stop answering, after a number
// of core-channel calls.
#pragma once

#include "tools/gateway/bus.h"

#include <atomic>
#include <functional>
#include <cstdint>
#include <string>

namespace gateway {

struct Faults {
    long dieAfter = -1;  // calls answered before the process ends; -1 never
    long muteAfter = -1; // calls answered before it stops answering; -1 never
    std::atomic<bool> mute{false};
    std::atomic<long> calls{0};
};

struct Vxi11Options {
    std::uint32_t maxRecvSize = 1024; // also the most one device_read answers
};

class Vxi11Server {
public:
    Vxi11Server(Bus &bus, Faults &faults, Vxi11Options options);
    // Listens on 127.0.0.1 (ports chosen by the system) and serves in
    // threads of its own. False with the reason.
    bool start(std::string &error);
    std::uint16_t portmapperPort() const { return portmapperPort_; }
    std::uint16_t corePort() const { return corePort_; }

private:
    void servePortmapper(int fd);
    void serveCore(int fd);

    Bus &bus_;
    Faults &faults_;
    Vxi11Options options_;
    std::uint16_t portmapperPort_ = 0;
    std::uint16_t corePort_ = 0;
    std::atomic<std::int32_t> nextLid_{1};
};

// Listens on 127.0.0.1 at a port the system chooses; the socket, or -1.
int listenOnLoopback(std::uint16_t &port, std::string &error);
// Accepts connections for ever, each served by `serve` in a thread of its own.
void acceptInThreads(int listener, std::function<void(int)> serve);

} // namespace gateway
