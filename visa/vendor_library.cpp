// A vendor's VISA library, found where the vendors install theirs, loaded at
// run time and called through its standard C functions.
#include "visa/vendor_search.h"

#include "visa/command-module/library_loader.h"
#include "visa/environment_variable.h"

#include <set>

namespace visasim {

namespace {

using cmdmod::RunTimeLibrary;

// The library resolves its own calls to its own functions, never to the
// dispatcher's functions of the same names: on Linux it is opened with
// RTLD_DEEPBIND (which the address sanitizer cannot do; its builds do
// without); a Windows DLL always binds its own (library_loader.h).
constexpr bool kOwnCalls = true;

#if defined(_WIN32)
// The VISA shared component in System32, which routes to the installed
// VISA, and where it is under the VXIplug&play root.
const char kVisaName[] = "visa64.dll";
const char kVxipnpLibrary[] = "\\Win64\\Bin\\visa64.dll";
const char kNameExample[] = "visa64.dll";
constexpr bool kBackslashSeparates = true;
#else
const char kVisaName[] = "libvisa.so";
const char kVxipnpLibrary[] = "/linux/lib64/libvisa.so";
const char kNameExample[] = "libvisa.so.0";
constexpr bool kBackslashSeparates = false;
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

template <typename F>
bool bind(const RunTimeLibrary &library, const char *name, F &f, std::string &missing)
{
    f = reinterpret_cast<F>(cmdmod::runTimeSymbol(library, name));
    if (!f && missing.empty())
        missing = name;
    return f != nullptr;
}

// The functions of an opened library as a back end; null, with the library
// let go and one line in `error` that begins with `shown`, when it is not a
// vendor's VISA library.
std::unique_ptr<Backend> fromOpenedLibrary(RunTimeLibrary &library, const std::string &shown,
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
        cmdmod::closeRunTimeLibrary(library);
        error = shown + ": not a VISA library (it has no function " + missing + ")";
        return nullptr;
    }
    // This library itself, or one that only passes the calls back to it,
    // would call itself for ever.
    if (cmdmod::isOwnFunction(reinterpret_cast<const void *>(f.openDefaultRM))) {
        cmdmod::closeRunTimeLibrary(library);
        error = shown + ": not a vendor's VISA library (its functions are this dispatcher's)";
        return nullptr;
    }
    return std::make_unique<VendorLibrary>(f);
}

// A bare name through the loader's search. Null with `notFound` set when no
// folder of the search holds it; null with `error` when it cannot be used.
std::unique_ptr<Backend> loadBySoname(const std::string &name, std::string &used, bool &notFound,
                                      std::string &error)
{
    RunTimeLibrary library;
    if (!cmdmod::openRunTimeLibrary(name, kOwnCalls, library, notFound, error))
        return nullptr;
    used = library.file;
    return fromOpenedLibrary(library, name + " (" + used + ")", error);
}

// A file at an absolute path.
std::unique_ptr<Backend> loadFile(const std::string &path, std::string &error)
{
    RunTimeLibrary library;
    bool notFound = false;
    if (!cmdmod::openRunTimeLibrary(path, kOwnCalls, library, notFound, error))
        return nullptr;
    return fromOpenedLibrary(library, path, error);
}

// Where vendors install their libraries on Linux, in the order tried. On
// Windows VISA's shared component is in System32, found by its name.
#if defined(_WIN32)
const std::vector<std::string> kKnownVendorPaths;
#else
const std::vector<std::string> kKnownVendorPaths = {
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
#endif

} // namespace

std::unique_ptr<Backend> loadNamedVendorLibrary(const std::string &name, std::string &error)
{
    if (cmdmod::isAbsoluteLibraryPath(name))
        return loadFile(name, error);
    if (!cmdmod::isBareLibraryName(name)) {
        error = name + ": give the VISA library as an absolute path or as a bare library name "
                       "(such as " + kNameExample + ") for the system's library search";
        return nullptr;
    }
    std::string used;
    bool notFound = false;
    return loadBySoname(name, used, notFound, error);
}

std::string vxipnpLibrary(std::string root)
{
    // Installers set it with a separator at the end ("...\IVI Foundation\VISA\").
    while (root.size() > 1 && (root.back() == '/' || (kBackslashSeparates && root.back() == '\\')))
        root.pop_back();
    return root + kVxipnpLibrary;
}

VendorSearch installedVendorSearch()
{
    VendorSearch search;
    search.knownPaths = kKnownVendorPaths;
    search.soname = kVisaName;
    search.vxipnpPath = environmentVariable("VXIPNPPATH").value_or("");
    return search;
}

std::unique_ptr<Backend> findVendorLibrary(const VendorSearch &search, std::string &used,
                                           std::vector<std::string> &problems)
{
    auto tryFile = [&](const std::string &path) -> std::unique_ptr<Backend> {
        if (!cmdmod::somethingAt(path))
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
        if (!cmdmod::isAbsoluteLibraryPath(search.vxipnpPath))
            problems.push_back("VXIPNPPATH=" + search.vxipnpPath +
                               ": not an absolute path; its library folder is not looked in");
        else if (std::unique_ptr<Backend> vendor = tryFile(vxipnpLibrary(search.vxipnpPath)))
            return vendor;
    }
    used.clear();
    return nullptr;
}

} // namespace visasim
