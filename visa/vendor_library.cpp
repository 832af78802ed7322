// A vendor's VISA library, loaded at run time and called through its standard
// C functions.
#include "visa/backend.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace visasim {

namespace {

// The library resolves its own calls to its own functions, never to the
// dispatcher's functions of the same names. (The address sanitizer cannot
// load libraries that way; its builds do without.)
#if defined(__SANITIZE_ADDRESS__)
constexpr int kOpenFlags = RTLD_LOCAL | RTLD_NOW;
#else
constexpr int kOpenFlags = RTLD_LOCAL | RTLD_NOW | RTLD_DEEPBIND;
#endif

struct Functions {
    decltype(&viOpenDefaultRM) openDefaultRM = nullptr;
    decltype(&viFindRsrc) findRsrc = nullptr;
    decltype(&viFindNext) findNext = nullptr;
    decltype(&viOpen) open = nullptr;
    decltype(&viClose) close = nullptr;
    decltype(&viGetAttribute) getAttribute = nullptr;
    decltype(&viIn16) in16 = nullptr;
    decltype(&viOut16) out16 = nullptr;
    decltype(&viMoveIn16) moveIn16 = nullptr;
    decltype(&viStatusDesc) statusDesc = nullptr;
};

class VendorLibrary final : public Backend {
public:
    explicit VendorLibrary(const Functions &f) : f_(f) {}

    // The library stays loaded: a vendor's library may keep threads and
    // handlers of its own that do not survive being unloaded.
    ~VendorLibrary() override = default;

    ViStatus openDefaultRM(ViSession *rm) override
    {
        const ViStatus st = f_.openDefaultRM(rm);
        if (st >= 0 && rm)
            resourceManagers_.insert(*rm);
        return st;
    }
    ViStatus findRsrc(ViSession rm, ViConstString expr, ViFindList *list, ViUInt32 *count,
                      ViChar desc[VI_FIND_BUFLEN]) override
    {
        return f_.findRsrc(rm, expr, list, count, desc);
    }
    ViStatus findNext(ViFindList list, ViChar desc[VI_FIND_BUFLEN]) override
    {
        return f_.findNext(list, desc);
    }
    ViStatus open(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                  ViSession *vi) override
    {
        return f_.open(rm, name, mode, timeout, vi);
    }
    ViStatus close(ViObject vi) override
    {
        const ViStatus st = f_.close(vi);
        if (st >= 0)
            resourceManagers_.erase(vi);
        return st;
    }
    ViStatus getAttribute(ViObject vi, ViAttr attr, void *value) override
    {
        return f_.getAttribute(vi, attr, value);
    }
    ViStatus in16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 *value) override
    {
        return f_.in16(vi, space, offset, value);
    }
    ViStatus out16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 value) override
    {
        return f_.out16(vi, space, offset, value);
    }
    ViStatus moveIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize count,
                      ViUInt16 *buf) override
    {
        return f_.moveIn16(vi, space, offset, count, buf);
    }
    ViStatus statusDesc(ViObject vi, ViStatus status, ViChar desc[256]) override
    {
        return f_.statusDesc(vi, status, desc);
    }
    void closeAll() override
    {
        for (ViSession rm : resourceManagers_)
            f_.close(rm);
        resourceManagers_.clear();
    }

private:
    Functions f_;
    std::set<ViSession> resourceManagers_;
};

template <typename F> bool bind(void *library, const char *name, F &f, std::string &missing)
{
    f = reinterpret_cast<F>(dlsym(library, name));
    if (!f && missing.empty())
        missing = name;
    return f != nullptr;
}

} // namespace

std::unique_ptr<Backend> loadVendorLibrary(const std::string &path, std::string &error)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + ": not a file";
        return nullptr;
    }
    dlerror();
    void *library = dlopen(path.c_str(), kOpenFlags);
    if (!library) {
        const char *why = dlerror();
        error = path + ": not a loadable library (" + (why ? why : "unknown reason") + ")";
        return nullptr;
    }
    Functions f;
    std::string missing;
    bind(library, "viOpenDefaultRM", f.openDefaultRM, missing);
    bind(library, "viFindRsrc", f.findRsrc, missing);
    bind(library, "viFindNext", f.findNext, missing);
    bind(library, "viOpen", f.open, missing);
    bind(library, "viClose", f.close, missing);
    bind(library, "viGetAttribute", f.getAttribute, missing);
    bind(library, "viIn16", f.in16, missing);
    bind(library, "viOut16", f.out16, missing);
    bind(library, "viMoveIn16", f.moveIn16, missing);
    bind(library, "viStatusDesc", f.statusDesc, missing);
    if (!missing.empty()) {
        dlclose(library);
        error = path + ": not a VISA library (it has no function " + missing + ")";
        return nullptr;
    }
    // This library itself, or one that only passes the calls back to it,
    // would call itself for ever.
    Dl_info theirs {}, ours {};
    if (dladdr(reinterpret_cast<void *>(f.openDefaultRM), &theirs) &&
        dladdr(reinterpret_cast<void *>(&loadVendorLibrary), &ours) &&
        theirs.dli_fbase == ours.dli_fbase) {
        dlclose(library);
        error = path + ": not a vendor's VISA library (its functions are this dispatcher's)";
        return nullptr;
    }
    return std::make_unique<VendorLibrary>(f);
}

} // namespace visasim
