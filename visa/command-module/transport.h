// How the command-module back end reaches a GPIB-VXI command module's system
// instrument: one message out, one answer back. Each transport (a VXI-11
// LAN/GPIB gateway, a GPIB board through linux-gpib, a Prologix adapter, a
// vendor VISA's GPIB resource) implements this; the back end and its SCPI
// dialect know nothing of the wire.
#pragma once

#include "platform/visa.h"

#include <memory>
#include <string>
#include <string_view>

namespace cmdmod {

class Transport {
public:
    virtual ~Transport() = default;

    // Connects to the system instrument (opens the link, addresses the
    // device). VI_SUCCESS, or the status that names why not:
    // VI_ERROR_RSRC_NFOUND (no such gateway, device or adapter),
    // VI_ERROR_TMO (no answer within the timeout), VI_ERROR_CONN_LOST,
    // VI_ERROR_IO. `error` gets one line for the operator's trace.
    virtual ViStatus connect(std::string &error) = 0;

    // Sends one whole message, ended with END (EOI). A message carrying a
    // query leaves its answer to read().
    virtual ViStatus write(std::string_view message) = 0;

    // Reads one whole answer, up to END (EOI), without the terminator
    // (a trailing "\n" is taken off). At most `limit` bytes are kept: a
    // longer answer is read to its end and refused with VI_ERROR_IO.
    virtual ViStatus read(std::string &answer, std::size_t limit) = 0;

    // The time one write or read may take, in milliseconds
    // (VI_ATTR_TMO_VALUE of the session that asks).
    virtual void setTimeout(unsigned milliseconds) = 0;

    // What it is, for traces and the operator: the controller's URL and, for
    // a gateway, the device name ("vxi11://10.0.0.5/gpib0,9,0").
    virtual std::string describe() const = 0;
};

} // namespace cmdmod
