/*
 * Converts text between the program's UTF-8 and the UTF-16 of the Windows API, and turns system
 * error codes into one-line messages. Each conversion runs twice: once to size the output, then to
 * fill it; errorText relies on toUtf8.
 */
#include "winapi/text.h"

#include <windows.h>

namespace wintext {

bool toWide(std::string_view utf8, std::wstring &out)
{
    out.clear();
    if (utf8.empty())
        return true;
    // The API takes int lengths, so longer input is refused rather than truncated by the casts.
    if (utf8.find('\0') != std::string_view::npos || utf8.size() > 0x7FFFFFFF)
        return false;
    // With a null buffer this returns the needed UTF-16 unit count; MB_ERR_INVALID_CHARS makes
    // malformed UTF-8 return 0.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                      static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0)
        return false;
    out.resize(static_cast<std::size_t>(n));
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                            out.data(), n) != n) {
        // Keeps the promise that a false return leaves `out` empty.
        out.clear();
        return false;
    }
    return true;
}

std::string toUtf8(std::wstring_view wide)
{
    // An empty result stands for both empty input and failure.
    if (wide.empty() || wide.size() > 0x7FFFFFFF)
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                      0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

std::string errorText(unsigned long code)
{
    wchar_t *message = nullptr;
    // The system allocates `message` (freed below with LocalFree); `n` counts wide characters.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                   reinterpret_cast<wchar_t *>(&message), 0, nullptr);
    std::string text;
    if (n > 0 && message) {
        text = toUtf8(std::wstring_view(message, n));
        LocalFree(message);
    }
    // One line: the system's messages end with ".\r\n".
    for (char &c : text)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    // Unknown codes still give "system error (error N)".
    if (text.empty())
        text = "system error";
    return text + " (error " + std::to_string(code) + ")";
}

} // namespace wintext
