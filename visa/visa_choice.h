// Which VISA the program ended up with: the back end that the default
// resource manager was opened on, or why there is none. The dispatcher writes
// its reasons to standard error as before; this only lets the program show
// the same choice to the operator.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum tmv72visa_source {
    TMV72VISA_NOT_CHOSEN = 0, // viOpenDefaultRM has not been called yet
    TMV72VISA_VENDOR = 1,     // a vendor's VISA library; detail: its path
    TMV72VISA_SIMULATOR = 2,  // the simulated VXI system; detail: its file
    TMV72VISA_NONE = 3,       // no VISA; detail: why, empty when nothing was named
    // Our own VISA over GPIB-VXI command modules, with the simulated system
    // beside them when TMV72_VISA_SIM names one; detail: the URLs of the
    // controllers reached, then the simulator's file, joined by "; ".
    TMV72VISA_COMMAND_MODULES = 4,
};

// How a named controller fared when the configuration was last read.
enum tmv72visa_controller_state {
    TMV72VISA_CONTROLLER_NOT_TRIED = 0, // named, not yet connected
    TMV72VISA_CONTROLLER_REACHED = 1,   // it answered and listed its devices
    TMV72VISA_CONTROLLER_REFUSED = 2,   // no such gateway, device or adapter
    TMV72VISA_CONTROLLER_TIMED_OUT = 3, // no answer within the timeout
    TMV72VISA_CONTROLLER_FAILED = 4,    // it answered, but not as a command module does
    TMV72VISA_CONTROLLER_BAD_URL = 5,   // the URL is not one we can read or reach
};

// The choice made by the last viOpenDefaultRM that had to choose. Copies the
// detail into `detail` (NUL-terminated, cut to `size` bytes; may be NULL
// with size 0) and returns the source. For a vendor or the simulator the
// detail is the path; for none, the lines the dispatcher wrote to standard
// error about what could not be used (a library, the simulator's file and its
// line and key), joined by "; ", or the failed status of the chosen back end.
int tmv72visa_choice(char *detail, size_t size);

// The `index`-th controller (from 0) that the last choice was told of
// (TMV72_GPIB_VXI or the controllers file), in the order named: returns its
// state (enum tmv72visa_controller_state), or -1 when there is no such
// controller. Copies its URL as written (for a gateway it holds the device
// name) into `url` and, when it was not reached, the one-line reason into
// `reason`, each NUL-terminated and cut to its size (either may be NULL
// with size 0).
int tmv72visa_controller(size_t index, char *url, size_t urlSize, char *reason,
                         size_t reasonSize);

#ifdef __cplusplus
}
#endif
