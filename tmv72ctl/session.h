// Running a request: finding the modules as the panel does, opening the
// chosen one without resetting it, and running the verbs in order.
#pragma once

#include "tmv72ctl/request.h"

#include <iosfwd>

// Exit code when the driver, VISA or the module fails.
constexpr int kExitFailed = 1;

// Runs the steps until one fails; returns 0 or kExitFailed. Results go to
// `out`, the driver's texts of failures and warnings to `err`.
int runRequest(const Request &request, std::ostream &out, std::ostream &err);
