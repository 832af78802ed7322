// Reading an environment variable as the program's own text, UTF-8. On
// Windows the value is read wide from the process's environment (the one a
// host such as Python changes, whatever the C library's copy holds) and
// converted, so a path in any language arrives intact; on Linux it is the
// C library's value, byte for byte (environment_variable_posix.cpp,
// environment_variable_windows.cpp).
#pragma once

#include <optional>
#include <string>

namespace visasim {

// The value of the variable `name`; empty when it is set to nothing;
// nullopt when it is not set at all.
std::optional<std::string> environmentVariable(const char *name);

} // namespace visasim
