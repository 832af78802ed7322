// A vendor's VISA library, found where the vendors install theirs, loaded at
// run time and called through its standard C functions.
#include "visa/vendor_search.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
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
    // Not every vendor's library has these: a call of one that is missing
    // answers VI_ERROR_NSUP_OPER.
    decltype(&viParseRsrc) parseRsrc = nullptr;
    decltype(&viParseRsrcEx) parseRsrcEx = nullptr;
    decltype(&viSetAttribute) setAttribute = nullptr;
    decltype(&viMoveOut16) moveOut16 = nullptr;
    decltype(&viDisableEvent) disableEvent = nullptr;
    decltype(&viDiscardEvents) discardEvents = nullptr;
    decltype(&viLock) lock = nullptr;
    decltype(&viUnlock) unlock = nullptr;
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
    ViStatus parseRsrc(ViSession rm, ViConstRsrc name, ViUInt16 *intfType, ViUInt16 *intfNum,
                       ViChar *rsrcClass, ViChar *expandedName, ViChar *alias) override
    {
        if (!rsrcClass && !expandedName && !alias && f_.parseRsrc)
            return f_.parseRsrc(rm, name, intfType, intfNum);
        if (!f_.parseRsrcEx)
            return VI_ERROR_NSUP_OPER;
        // The vendor writes all three texts: give it room for those not asked.
        ViChar unused[3][VI_FIND_BUFLEN];
        return f_.parseRsrcEx(rm, name, intfType, intfNum, rsrcClass ? rsrcClass : unused[0],
                              expandedName ? expandedName : unused[1], alias ? alias : unused[2]);
    }
    ViStatus getAttribute(ViObject vi, ViAttr attr, void *value) override
    {
        return f_.getAttribute(vi, attr, value);
    }
    ViStatus setAttribute(ViObject vi, ViAttr attr, ViAttrState value) override
    {
        return f_.setAttribute ? f_.setAttribute(vi, attr, value) : VI_ERROR_NSUP_OPER;
    }
    ViStatus moveOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize count,
                       ViUInt16 *buf) override
    {
        return f_.moveOut16 ? f_.moveOut16(vi, space, offset, count, buf) : VI_ERROR_NSUP_OPER;
    }
    ViStatus eventsOff(bool discard, ViSession vi, ViEventType event, ViUInt16 mechanism) override
    {
        const auto call = discard ? f_.discardEvents : f_.disableEvent;
        return call ? call(vi, event, mechanism) : VI_ERROR_NSUP_OPER;
    }
    ViStatus lock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout) override
    {
        if (!f_.lock || !f_.unlock)
            return VI_ERROR_NSUP_OPER;
        ViChar key[256] = {};
        return f_.lock(vi, lockType, timeout, nullptr, key);
    }
    ViStatus unlock(ViSession vi) override
    {
        return f_.lock && f_.unlock ? f_.unlock(vi) : VI_ERROR_NSUP_OPER;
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

// The functions of an opened library as a back end; null, with the library
// closed and one line in `error` that begins with `shown`, when it is not a
// vendor's VISA library.
std::unique_ptr<Backend> fromOpenedLibrary(void *library, const std::string &shown,
                                           std::string &error)
{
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
    std::string optional;
    bind(library, "viParseRsrc", f.parseRsrc, optional);
    bind(library, "viParseRsrcEx", f.parseRsrcEx, optional);
    bind(library, "viSetAttribute", f.setAttribute, optional);
    bind(library, "viMoveOut16", f.moveOut16, optional);
    bind(library, "viDisableEvent", f.disableEvent, optional);
    bind(library, "viDiscardEvents", f.discardEvents, optional);
    bind(library, "viLock", f.lock, optional);
    bind(library, "viUnlock", f.unlock, optional);
    if (!missing.empty()) {
        dlclose(library);
        error = shown + ": not a VISA library (it has no function " + missing + ")";
        return nullptr;
    }
    // This library itself, or one that only passes the calls back to it,
    // would call itself for ever.
    Dl_info theirs {}, ours {};
    if (dladdr(reinterpret_cast<void *>(f.openDefaultRM), &theirs) &&
        dladdr(reinterpret_cast<void *>(&fromOpenedLibrary), &ours) &&
        theirs.dli_fbase == ours.dli_fbase) {
        dlclose(library);
        error = shown + ": not a vendor's VISA library (its functions are this dispatcher's)";
        return nullptr;
    }
    return std::make_unique<VendorLibrary>(f);
}

// The file the loader took for an opened library.
std::string loadedFrom(void *library)
{
    link_map *map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
        return map->l_name;
    return "";
}

// Why the loader's search must not be used: an empty or relative entry of
// LD_LIBRARY_PATH makes it look in the working directory. "" when it may.
std::string loaderSearchFault()
{
    const char *value = std::getenv("LD_LIBRARY_PATH");
    if (!value || !*value)
        return "";
    const std::string path = value;
    size_t begin = 0;
    while (true) {
        const size_t end = path.find_first_of(":;", begin);
        const std::string entry = path.substr(begin, end == std::string::npos ? end : end - begin);
        if (entry.empty() || entry[0] != '/')
            return "LD_LIBRARY_PATH has an empty or relative entry, which would make the "
                   "loader look in the working directory";
        if (end == std::string::npos)
            return "";
        begin = end + 1;
    }
}

bool isBareName(const std::string &name)
{
    return !name.empty() && name.find('/') == std::string::npos;
}

// A bare name through the loader's search. Null with `notFound` set when no
// folder of the search holds it; null with `error` when it cannot be used.
std::unique_ptr<Backend> loadBySoname(const std::string &name, std::string &used, bool &notFound,
                                      std::string &error)
{
    notFound = false;
    if (const std::string fault = loaderSearchFault(); !fault.empty()) {
        error = name + ": not looked for: " + fault;
        return nullptr;
    }
    // Already loaded, or a file the loader finds in its own folders.
    dlerror();
    void *library = dlopen(name.c_str(), kOpenFlags);
    if (!library) {
        const char *why = dlerror();
        const std::string reason = why ? why : "unknown reason";
        // The loader names the file it could not find first; a dependency
        // of the library that is missing is named instead.
        if (reason.rfind(name + ": cannot open shared object file", 0) == 0) {
            notFound = true;
            error = name + ": not found by the system's library search";
        } else {
            error = name + ": not a loadable library (" + reason + ")";
        }
        return nullptr;
    }
    used = loadedFrom(library);
    return fromOpenedLibrary(library, name + " (" + used + ")", error);
}

// A file at an absolute path.
std::unique_ptr<Backend> loadFile(const std::string &path, std::string &error)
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
    return fromOpenedLibrary(library, path, error);
}

// Where vendors install their libraries, in the order tried.
const char *const kKnownVendorPaths[] = {
    "/usr/lib/x86_64-linux-gnu/libvisa.so",
    "/usr/lib64/libvisa.so",
    "/usr/local/vxipnp/linux/lib64/libvisa.so",
    "/usr/vxipnp/linux/lib64/libvisa.so",
    "/opt/keysight/iolibs/libktvisa32.so",
    "/opt/keysight/iolibs/libvisa.so",
    "/usr/lib/x86_64-linux-gnu/libiovisa.so",
    "/usr/lib64/libiovisa.so",
    "/usr/lib/libiovisa.so",
    "/usr/lib/librsvisa.so",
    "/usr/lib64/librsvisa.so",
};

} // namespace

std::unique_ptr<Backend> loadNamedVendorLibrary(const std::string &name, std::string &error)
{
    if (name.empty() || (name[0] != '/' && !isBareName(name))) {
        error = name + ": give the VISA library as an absolute path or as a bare library name "
                       "(such as libvisa.so.0) for the system's library search";
        return nullptr;
    }
    if (name[0] == '/')
        return loadFile(name, error);
    std::string used;
    bool notFound = false;
    return loadBySoname(name, used, notFound, error);
}

VendorSearch installedVendorSearch()
{
    VendorSearch search;
    search.knownPaths.assign(std::begin(kKnownVendorPaths), std::end(kKnownVendorPaths));
    search.soname = "libvisa.so";
    if (const char *vxipnp = std::getenv("VXIPNPPATH"))
        search.vxipnpPath = vxipnp;
    return search;
}

std::unique_ptr<Backend> findVendorLibrary(const VendorSearch &search, std::string &used,
                                           std::vector<std::string> &problems)
{
    auto tryFile = [&](const std::string &path) -> std::unique_ptr<Backend> {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0)
            return nullptr;
        std::string error;
        std::unique_ptr<Backend> vendor = loadFile(path, error);
        if (vendor)
            used = path;
        else
            problems.push_back(error);
        return vendor;
    };
    for (const std::string &path : search.knownPaths)
        if (std::unique_ptr<Backend> vendor = tryFile(path))
            return vendor;
    if (!search.soname.empty()) {
        std::string error;
        bool notFound = false;
        if (std::unique_ptr<Backend> vendor = loadBySoname(search.soname, used, notFound, error))
            return vendor;
        if (!notFound)
            problems.push_back(error);
    }
    if (!search.vxipnpPath.empty()) {
        if (search.vxipnpPath[0] != '/')
            problems.push_back("VXIPNPPATH=" + search.vxipnpPath +
                               ": not an absolute path; its library folder is not looked in");
        else if (std::unique_ptr<Backend> vendor =
                     tryFile(search.vxipnpPath + "/linux/lib64/libvisa.so"))
            return vendor;
    }
    used.clear();
    return nullptr;
}

} // namespace visasim
