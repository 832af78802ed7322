// Opening a controller's library at run time (linux-gpib's libgpib.so.0, a
// vendor's VISA): by an absolute path, or by a bare file name through the
// system loader's own search. Nothing of these libraries is needed to build
// or to run the program without them.
#pragma once

#include <string>

namespace cmdmod {

struct RunTimeLibrary {
    void *handle = nullptr;
    std::string file; // the file the loader took
};

// Opens `name` (an absolute path, or a bare name such as libgpib.so.0) with
// RTLD_NOW | RTLD_LOCAL, and RTLD_DEEPBIND when `ownCalls` asks that the
// library's calls of its own functions stay its own (a VISA whose function
// names this program's VISA shares). False, with one line in `error` that
// begins with `name`; `notFound` tells that no such file exists (rather than
// one that cannot be loaded). The library stays loaded for the process.
bool openRunTimeLibrary(const std::string &name, bool ownCalls, RunTimeLibrary &out,
                        bool &notFound, std::string &error);

// Where the system loader looks for a bare name, for an operator who must
// put a library there: "LD_LIBRARY_PATH (...), /etc/ld.so.cache, /lib, /usr/lib".
std::string loaderSearchPlaces();

// Text from a library (a status's description) as one plain line: control
// characters and bytes that are not printable ASCII become '?', at most
// `most` characters.
std::string plainLine(const char *text, std::size_t most = 200);

} // namespace cmdmod
