// Forced into every source of the tmv72visa library (-include): the library is
// built with hidden visibility, and the simulated system's C++ interface
// (the clock, the models of its devices) and the search for a vendor's
// library are declared here with default visibility so that the driver and
// the tests can reach them. The C functions of VISA and of its control are
// marked where they are defined.
#pragma once

#include "platform/visa.h"

#include "fileio/yaml_tree.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#pragma GCC visibility push(default)
#include "visa/sim/device.h"
#include "visa/sim/models.h"
#include "visa/vendor_search.h"
#pragma GCC visibility pop

#define TMV72VISA_EXPORT __attribute__((visibility("default")))
