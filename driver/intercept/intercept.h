// Link-time interception of the driver, for the scenario runner and the
// tests: a program linked through rktmv72_intercept() (CMakeLists.txt here)
// has every rktmv72_* call it makes go through this layer, which either lets
// it through to the driver or answers it with a stand-in, and tells a
// watcher of each call, stood-in or not, as the driver's observer would.
#pragma once

#include "platform/rktmv72.h"

namespace rktmv72_intercept {

// One stand-in per driver function, typed as the function. A null stand-in
// lets the call through to the driver.
struct StandIns {
#define RKTMV72_FUNCTION(name, parameters, arguments, record) ViStatus(*name) parameters = nullptr;
#include "platform/rktmv72_functions.h"
#undef RKTMV72_FUNCTION
};

// The stand-ins in force; set and clear them at will between calls.
StandIns &standIns();

// Registers the watcher (a null `fn` removes it): told of every call before
// the observer the program itself registered with rktmv72_set_observer,
// which keeps working as it would without this layer.
void setWatcher(rktmv72_observer fn, void *user);

} // namespace rktmv72_intercept
