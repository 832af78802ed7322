// Text at the Windows API: the program keeps its text and paths in UTF-8,
// Windows takes and gives UTF-16. Built into the Windows build only.
#pragma once

#include <string>
#include <string_view>

namespace wintext {

// UTF-8 to UTF-16; false (and `out` empty) for bytes that are not UTF-8 or
// for an embedded NUL, which no Windows name can hold.
bool toWide(std::string_view utf8, std::wstring &out);

// UTF-16 from Windows to UTF-8 (an unpaired surrogate becomes U+FFFD).
std::string toUtf8(std::wstring_view wide);

// The system's message for an error code of GetLastError() or
// WSAGetLastError(), as one line of UTF-8 ending with the code:
// "The system cannot find the file specified. (error 2)".
std::string errorText(unsigned long code);

} // namespace wintext
