// libmspack, opened the first time the manual is read rather than at every
// start of the panel. The library is opened by the absolute path this build
// found it at (the soname's link in the system's library folder), never
// through a search path (panel-system/shared_library.h).
#pragma once

#include <mspack.h>

#include <string>

namespace helpviewer {

struct MspackLibrary {
    mschm_decompressor *(*createChmDecompressor)(mspack_system *);
    void (*destroyChmDecompressor)(mschm_decompressor *);
    int (*systemSelfTest)(int offsetSize); // what MSPACK_SYS_SELFTEST calls
};

// The library's functions; null, with `why` saying what went wrong, when it
// cannot be opened. Opened once; later calls give the same answer.
const MspackLibrary *mspackLibrary(std::string &why);

} // namespace helpviewer
