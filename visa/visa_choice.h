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
};

// The choice made by the last viOpenDefaultRM that had to choose. Copies the
// detail into `detail` (NUL-terminated, cut to `size` bytes; may be NULL
// with size 0) and returns the source. For a vendor or the simulator the
// detail is the path; for none, the lines the dispatcher wrote to standard
// error about what could not be used (a library, the simulator's file and its
// line and key), joined by "; ", or the failed status of the chosen back end.
int tmv72visa_choice(char *detail, size_t size);

#ifdef __cplusplus
}
#endif
