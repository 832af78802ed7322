// How the command-module back end reaches a GPIB-VXI command module's system
// instrument: one message out, one answer back. Each transport (a VXI-11
// LAN/GPIB gateway, a GPIB board through linux-gpib, a Prologix adapter, a
// vendor VISA's GPIB resource) implements this; the back end and its SCPI
// dialect know nothing of the wire.
#pragma once

#include "platform/visa.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace cmdmod {

class Transport {
public:
    virtual ~Transport(); // gives up a lock still held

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

    // Takes the controller for this process alone, waiting at most
    // `milliseconds` for another program to give it up (VI_ERROR_TMO), and
    // gives it back. A VXI-11 gateway locks its device; on a bus with no
    // lock of its own (a GPIB board, a Prologix adapter, a vendor VISA's
    // GPIB resource) the programs of this user exclude each other with a
    // lock on a file per controller, named after describe(): flock() in
    // $XDG_RUNTIME_DIR/tmv72 (or /tmp/tmv72-<uid>) on Linux
    // (controller_lock_posix.cpp), LockFileEx() in %LOCALAPPDATA%\tmv72 on
    // Windows (controller_lock_windows.cpp).
    virtual ViStatus lock(unsigned milliseconds);
    virtual ViStatus unlock();

private:
    std::intptr_t lockFile_ = -1; // the open lock file (a descriptor or a HANDLE) while locked
};

// The lock file's name for a controller described as `describe`: its
// letters and digits, other bytes as '_', ending ".lock".
std::string controllerLockName(const std::string &describe);

// The lock file of a controller described as `describe`: the folder, made
// when missing, and controllerLockName().
std::string controllerLockFile(const std::string &describe);

} // namespace cmdmod
