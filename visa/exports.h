// Forced into every source of the tmv72visa library (-include): the library is
// built with hidden visibility, and only its C functions, marked where they
// are defined, leave it (the version script tmv72visa.map names them too).
// The simulated system's C++ interface stays inside; the tests that use it
// link the library's objects (tmv72_visa_inprocess).
#pragma once

#define TMV72VISA_EXPORT __attribute__((visibility("default")))
