// An environment variable on Windows: read wide from the process's
// environment and converted to UTF-8.
#include "visa/environment_variable.h"

#include "winapi/text.h"

#include <windows.h>

namespace visasim {

std::optional<std::string> environmentVariable(const char *name)
{
    std::wstring wideName;
    if (!wintext::toWide(name, wideName) || wideName.empty())
        return std::nullopt;
    std::wstring value(256, L'\0');
    for (;;) {
        // A variable set to nothing and one not set both give 0; only the
        // error code tells them apart.
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), DWORD(value.size()));
        if (length == 0)
            return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt
                                                            : std::optional<std::string>("");
        if (length < value.size())
            return wintext::toUtf8(std::wstring_view(value.data(), length));
        value.resize(length); // the size it needs, with its NUL
    }
}

} // namespace visasim
