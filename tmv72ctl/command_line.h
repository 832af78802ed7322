// The command line of tmv72ctl, read with CLI11. Every argument is checked
// here, before anything reaches the bus.
#pragma once

#include "tmv72ctl/request.h"

#include <iosfwd>
#include <optional>

// Exit code for arguments that cannot be used.
constexpr int kExitBadArguments = 2;

struct ParseResult {
    std::optional<Request> request; // empty: nothing to run; exit with exitCode
    int exitCode = 0;
};

// Parses the arguments. --help and --version print to `out` and give exit
// code 0; a bad argument gives one line on `err` and kExitBadArguments.
ParseResult parseCommandLine(int argc, const char *const *argv, std::ostream &out,
                             std::ostream &err);
