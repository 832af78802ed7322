// A shared library opened while the program runs, for what only some uses of
// the panel need (libmspack, when the manual is first read). Opened by an
// absolute path only, never looked for through a search path or in the
// working directory.
#pragma once

#include <string>

namespace panelsystem {

// An open library; opaque.
struct SharedLibrary;

// Opens the library at the absolute `path` (UTF-8), its symbols bound now and
// kept to itself: null, with `why` saying what went wrong and naming the
// file, when it cannot be opened.
//   POSIX: dlopen(path, RTLD_NOW | RTLD_LOCAL); `why` is dlerror()'s text.
//   Windows: LoadLibraryExW on the path made UTF-16 (winapi/text.h), with
//   LOAD_WITH_ALTERED_SEARCH_PATH so that the library's own folder serves its
//   dependencies; `why` is the path and wintext::errorText(GetLastError()).
//   The library's path itself is the build's business: there the DLL goes
//   beside tmv72.exe and its path is made from executablePath().
SharedLibrary *openSharedLibrary(const char *path, std::string &why);

// The address of the exported symbol `name`, or null when there is none.
//   POSIX: dlsym.  Windows: GetProcAddress.
void *sharedLibrarySymbol(SharedLibrary *library, const char *name);

// Closes a library opened above (nothing for null).
//   POSIX: dlclose.  Windows: FreeLibrary.
void closeSharedLibrary(SharedLibrary *library);

} // namespace panelsystem
