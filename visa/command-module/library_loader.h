// Opening a controller's library at run time (linux-gpib's libgpib.so.0, a
// vendor's VISA: libvisa.so, visa64.dll): by an absolute path, or by a bare
// file name through the system loader's own search, never from the working
// directory. Nothing of these libraries is needed to build or to run the
// program without them. Names, paths and texts are UTF-8 here; the system's
// part is library_loader_posix.cpp (dlopen) or library_loader_windows.cpp
// (LoadLibraryExW, wide names).
#pragma once

#include <cstddef>
#include <string>

namespace cmdmod {

struct RunTimeLibrary {
    void *handle = nullptr; // dlopen's handle; the module's HMODULE on Windows
    std::string file;       // the file the loader took
};

// An absolute path: /... on Linux; C:\... or C:/... or \\server\share\... on
// Windows.
bool isAbsoluteLibraryPath(const std::string &name);

// A bare file name for the loader's search: no folder separator (on Windows
// neither '\' nor '/', nor a drive's "C:").
bool isBareLibraryName(const std::string &name);

// Opens `name` (an absolute path, or a bare name such as libgpib.so.0 or
// visa64.dll). On Linux with RTLD_NOW | RTLD_LOCAL, and RTLD_DEEPBIND when
// `ownCalls` asks that the library's calls of its own functions stay its own
// (a VISA whose function names this program's VISA shares). On Windows every
// DLL binds its imports to the DLL they name when it is loaded, so its calls
// of its own functions are always its own and `ownCalls` changes nothing;
// the loader's search is the safe one (the library's own folder for its
// dependencies, the application's folder, folders added by AddDllDirectory,
// System32; never the working directory or PATH). False, with one line in
// `error` that begins with `name`; `notFound` tells that no such file exists
// (rather than one that cannot be loaded). A library opened stays loaded for
// the process unless it is let go with closeRunTimeLibrary.
bool openRunTimeLibrary(const std::string &name, bool ownCalls, RunTimeLibrary &out,
                        bool &notFound, std::string &error);

// The address of the library's function or variable `name`; null when it has
// none.
void *runTimeSymbol(const RunTimeLibrary &library, const char *name);

// Lets go of a library looked at and refused. On Linux it stays mapped
// (RTLD_NODELETE): what its constructors set up stays its own.
void closeRunTimeLibrary(RunTimeLibrary &library);

// Whether the function at `address` is this program's own: in the library
// or program this code is linked into. A vendor's library whose functions are
// ours (our own VISA under another name, or one that passes the calls back to
// it) would call itself for ever.
bool isOwnFunction(const void *address);

// Whether anything is at `path` (a library installed there, usable or not).
bool somethingAt(const std::string &path);

// Where the system loader looks for a bare name, for an operator who must
// put a library there: "LD_LIBRARY_PATH (...), /etc/ld.so.cache, /lib,
// /usr/lib" on Linux; the application's folder, the folders added by
// AddDllDirectory and System32 on Windows.
std::string loaderSearchPlaces();

// Text from a library (a status's description) as one plain line: control
// characters and bytes that are not printable ASCII become '?', at most
// `most` characters.
std::string plainLine(const char *text, std::size_t most = 200);

} // namespace cmdmod
