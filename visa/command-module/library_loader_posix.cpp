// Opening a library at run time on Linux: dlopen and the loader's search
// (LD_LIBRARY_PATH, /etc/ld.so.cache, /lib, /usr/lib).
#include "visa/command-module/library_loader.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace cmdmod {
namespace {

// Why the loader's search must not be used: an empty or relative entry of
// LD_LIBRARY_PATH makes it look in the working directory. "" when it may.
std::string loaderSearchFault()
{
    const char *value = std::getenv("LD_LIBRARY_PATH");
    if (!value || !*value)
        return "";
    const std::string path = value;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = path.find_first_of(":;", begin);
        const std::string entry = path.substr(begin, end == std::string::npos ? end : end - begin);
        if (entry.empty() || entry[0] != '/')
            return "LD_LIBRARY_PATH has an empty or relative entry, which would make the "
                   "loader look in the working directory";
        if (end == std::string::npos)
            return "";
        begin = end + 1;
    }
}

int openFlags(bool ownCalls)
{
    // A library looked at and refused stays mapped (RTLD_NODELETE): what
    // its constructors set up stays its own, not memory dropped by dlclose.
    int flags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
    // The address sanitizer cannot load a library that way; its builds do
    // without (the test libraries bind their own calls at link time).
#if !defined(__SANITIZE_ADDRESS__)
    if (ownCalls)
        flags |= RTLD_DEEPBIND;
#else
    (void)ownCalls;
#endif
    return flags;
}

} // namespace

bool isAbsoluteLibraryPath(const std::string &name)
{
    return !name.empty() && name[0] == '/';
}

bool isBareLibraryName(const std::string &name)
{
    return !name.empty() && name.find('/') == std::string::npos;
}

std::string loaderSearchPlaces()
{
    const char *path = std::getenv("LD_LIBRARY_PATH");
    std::string places = "LD_LIBRARY_PATH (";
    places += path && *path ? plainLine(path, 400) : std::string("not set");
    places += "), /etc/ld.so.cache (the folders of /etc/ld.so.conf), /lib and /usr/lib";
    return places;
}

bool openRunTimeLibrary(const std::string &name, bool ownCalls, RunTimeLibrary &out,
                        bool &notFound, std::string &error)
{
    notFound = false;
    out = RunTimeLibrary{};
    const bool bare = isBareLibraryName(name);
    if (!bare && !isAbsoluteLibraryPath(name)) {
        error = name + ": give the library as an absolute path or as a bare library name "
                       "for the system's library search";
        return false;
    }
    if (bare) {
        if (const std::string fault = loaderSearchFault(); !fault.empty()) {
            error = name + ": not looked for: " + fault;
            return false;
        }
    } else {
        struct stat st {};
        if (::stat(name.c_str(), &st) != 0) {
            notFound = errno == ENOENT || errno == ENOTDIR;
            error = name + ": " + std::strerror(errno);
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            error = name + ": not a file";
            return false;
        }
    }
    ::dlerror();
    void *handle = ::dlopen(name.c_str(), openFlags(ownCalls));
    if (!handle) {
        const char *why = ::dlerror();
        const std::string reason = why ? plainLine(why, 400) : std::string("unknown reason");
        // The loader names the file it could not find first; a dependency of
        // the library that is missing is named instead.
        if (bare && reason.rfind(name + ": cannot open shared object file", 0) == 0) {
            notFound = true;
            error = name + ": not found by the system's library search (" + loaderSearchPlaces() + ")";
        } else {
            error = name + ": not a loadable library (" + reason + ")";
        }
        return false;
    }
    out.handle = handle;
    link_map *map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
        out.file = map->l_name;
    if (out.file.empty())
        out.file = name;
    return true;
}

void *runTimeSymbol(const RunTimeLibrary &library, const char *name)
{
    return library.handle ? ::dlsym(library.handle, name) : nullptr;
}

void closeRunTimeLibrary(RunTimeLibrary &library)
{
    if (library.handle)
        ::dlclose(library.handle);
    library = RunTimeLibrary{};
}

bool isOwnFunction(const void *address)
{
    Dl_info theirs{}, ours{};
    return ::dladdr(address, &theirs) &&
           ::dladdr(reinterpret_cast<const void *>(&isOwnFunction), &ours) &&
           theirs.dli_fbase == ours.dli_fbase;
}

bool somethingAt(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace cmdmod
