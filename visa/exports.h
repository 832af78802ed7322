// Forced into every source of the tmv72visa library (-include): the library is
// built with hidden visibility, and only its C functions, marked where they
// are defined, leave it (on Linux the version script tmv72visa.map names
// them too; on Windows they are tmv72visa.dll's exports).
// The simulated system's C++ interface stays inside; the tests that use it
// link the library's objects (tmv72_visa_inprocess).
#pragma once

#if defined(_WIN32)
#define TMV72VISA_EXPORT __declspec(dllexport)
#else
#define TMV72VISA_EXPORT __attribute__((visibility("default")))
#endif
