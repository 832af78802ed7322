#include "help/viewer/mspack_library.h"

#include <dlfcn.h>

#include <sys/types.h>

#ifndef TMV72_MSPACK_LIBRARY
#error "TMV72_MSPACK_LIBRARY (the absolute path of libmspack's shared library) is not set"
#endif

namespace helpviewer {

namespace {

struct Opened {
    MspackLibrary functions{};
    bool ok = false;
    std::string why;
};

template <typename F> bool symbol(void *handle, const char *name, F &out, std::string &why)
{
    out = reinterpret_cast<F>(dlsym(handle, name));
    if (!out)
        why = std::string(TMV72_MSPACK_LIBRARY) + " has no " + name;
    return out != nullptr;
}

Opened openLibrary()
{
    Opened o;
    void *handle = dlopen(TMV72_MSPACK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *e = dlerror();
        o.why = e ? e : TMV72_MSPACK_LIBRARY;
        return o;
    }
    MspackLibrary &f = o.functions;
    o.ok = symbol(handle, "mspack_create_chm_decompressor", f.createChmDecompressor, o.why) &&
           symbol(handle, "mspack_destroy_chm_decompressor", f.destroyChmDecompressor, o.why) &&
           symbol(handle, "mspack_sys_selftest_internal", f.systemSelfTest, o.why);
    if (!o.ok)
        dlclose(handle);
    // Otherwise it stays open: decompressors made by it live in the program.
    return o;
}

} // namespace

const MspackLibrary *mspackLibrary(std::string &why)
{
    static const Opened opened = openLibrary();
    why = opened.why;
    return opened.ok ? &opened.functions : nullptr;
}

} // namespace helpviewer
