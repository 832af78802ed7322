/*
 * Opens libmspack's shared library at the configured path on first use and looks up the three
 * functions the viewer calls. The outcome, success or failure, is kept for the rest of the run.
 */
#include "help/viewer/mspack_library.h"
#include "panel-system/shared_library.h"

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

// why is written only when the symbol is missing.
template <typename F>
bool symbol(panelsystem::SharedLibrary *library, const char *name, F &out, std::string &why)
{
    out = reinterpret_cast<F>(panelsystem::sharedLibrarySymbol(library, name));
    if (!out)
        why = std::string(TMV72_MSPACK_LIBRARY) + " has no " + name;
    return out != nullptr;
}

// The && chain stops at the first missing symbol, so why names that one.
Opened openLibrary()
{
    Opened o;
    panelsystem::SharedLibrary *library = panelsystem::openSharedLibrary(TMV72_MSPACK_LIBRARY, o.why);
    if (!library)
        return o;
    MspackLibrary &f = o.functions;
    o.ok = symbol(library, "mspack_create_chm_decompressor", f.createChmDecompressor, o.why) &&
           symbol(library, "mspack_destroy_chm_decompressor", f.destroyChmDecompressor, o.why) &&
           symbol(library, "mspack_sys_selftest_internal", f.systemSelfTest, o.why);
    if (!o.ok)
        panelsystem::closeSharedLibrary(library);
    // Otherwise it stays open: decompressors made by it live in the program.
    return o;
}

} // namespace

const MspackLibrary *mspackLibrary(std::string &why)
{
    // Initialised once, so a failed load is not retried, and every caller gets the same reason.
    static const Opened opened = openLibrary();
    why = opened.why;
    return opened.ok ? &opened.functions : nullptr;
}

} // namespace helpviewer
