// Finding a vendor's VISA library: the one TMV72_VISA_LIBRARY names, or one
// installed where the VISA vendors put theirs (on Linux their own folders;
// on Windows visa64.dll, VISA's shared component in System32).
#pragma once

#include "visa/backend.h"

#include <memory>
#include <string>
#include <vector>

namespace visasim {

// A library named by TMV72_VISA_LIBRARY: an absolute path (on Windows C:\...
// or \\server\share\...), or a bare file name such as libvisa.so.0 or
// visa64.dll that the system's loader looks for in its own folders (never the
// working directory). Null, with one line in `error` that names it and says
// what is wrong.
std::unique_ptr<Backend> loadNamedVendorLibrary(const std::string &name, std::string &error);

// The places looked in, in order, when no library is named.
struct VendorSearch {
    std::vector<std::string> knownPaths; // absolute paths where vendors install
    std::string soname;                  // then this name through the loader's search
    std::string vxipnpPath;              // then vxipnpLibrary(this) ("" none)
};

// The known vendor paths, libvisa.so, and the folder VXIPNPPATH names; on
// Windows no known path, visa64.dll, and VXIPNPPATH's folder.
VendorSearch installedVendorSearch();

// The VISA library under a VXIplug&play root: <root>/linux/lib64/libvisa.so,
// on Windows <root>\Win64\Bin\visa64.dll.
std::string vxipnpLibrary(std::string root);

// The first usable library of the search, with `used` set to the file it was
// loaded from; null when there is none. A place holding no library is passed
// by; one holding a library that cannot be used adds a line to `problems`
// and the search goes on.
std::unique_ptr<Backend> findVendorLibrary(const VendorSearch &search, std::string &used,
                                           std::vector<std::string> &problems);

} // namespace visasim
