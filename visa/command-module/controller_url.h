// Where the command module is reached, as the operator writes it:
//   vxi11://HOST[:PORT]/DEVICE         a LAN/GPIB gateway; PORT is its
//                                      portmapper's (111), DEVICE e.g. gpib0,9,0
//   gpib://BOARD/PAD[/SAD]             a GPIB board through linux-gpib
//   prologix:///dev/ttyUSB0?pad=9[&sad=0]    a Prologix-style USB adapter
//   prologix+tcp://HOST[:PORT]?pad=9[&sad=0] its LAN model (port 1234)
//   visa://GPIB0::9::0::INSTR          a vendor VISA's GPIB resource
// Addresses: primary 0..30, secondary 0..30. The system instrument is always
// secondary 0, so gpib:// and prologix URLs without one mean secondary 0.
#pragma once

#include "visa/command-module/transport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace cmdmod {

struct ControllerUrl {
    enum class Kind { Vxi11, LinuxGpib, Prologix, PrologixTcp, Visa };
    Kind kind = Kind::Vxi11;
    std::string text;       // the URL as given
    std::string host;       // vxi11, prologix+tcp
    std::uint16_t port = 0; // the portmapper's (vxi11) or the adapter's (prologix+tcp)
    std::string device;     // vxi11: the gateway's device name
    std::string path;       // prologix: the serial device
    std::string resource;   // visa: the resource name
    int board = 0;          // gpib, visa
    int pad = -1;           // gpib, prologix, prologix+tcp, visa
    int sad = -1;           // none when -1 (vxi11, visa); 0 unless named for gpib, prologix
};

// Parses `text`; false with one line naming the URL and what is wrong.
bool parseControllerUrl(std::string_view text, ControllerUrl &url, std::string &error);

// A transport for the URL, not yet connected; none, with the reason, for a
// kind this build cannot reach.
std::unique_ptr<Transport> makeTransport(const ControllerUrl &url, std::string &error);

} // namespace cmdmod
