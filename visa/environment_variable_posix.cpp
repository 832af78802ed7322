// An environment variable on Linux: the C library's value as it is.
#include "visa/environment_variable.h"

#include <cstdlib>

namespace visasim {

std::optional<std::string> environmentVariable(const char *name)
{
    if (const char *value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
}

} // namespace visasim
