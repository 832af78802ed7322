/*
 * Passes open, lookup and close straight to dlopen, dlsym and dlclose, casting between their void
 * handle and SharedLibrary.
 */
#include "panel-system/shared_library.h"

#include <dlfcn.h>

namespace panelsystem {

// dlopen's handle stands for the library itself.
SharedLibrary *openSharedLibrary(const char *path, std::string &why)
{
    // RTLD_NOW fails at open on unresolved symbols; RTLD_LOCAL hides this library's symbols from
    // later loads.
    void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror can return null, and the path is then given as the reason.
        const char *e = dlerror();
        why = e ? e : path;
    }
    return static_cast<SharedLibrary *>(handle);
}

void *sharedLibrarySymbol(SharedLibrary *library, const char *name)
{
    return dlsym(library, name);
}

void closeSharedLibrary(SharedLibrary *library)
{
    // Null is skipped here, so a failed open may be closed without a test.
    if (library)
        dlclose(library);
}

} // namespace panelsystem
