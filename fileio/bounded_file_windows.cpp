// Reading a bounded file on Windows: the UTF-8 path opened as UTF-16 for
// reading only, its kind told by GetFileType() and
// GetFileInformationByHandle() before a byte is read, so a folder, a pipe or
// a device (CON, NUL, a COM port) given in a file's place is refused
// without waiting on it.
#include "fileio/bounded_file.h"

#include "winapi/text.h"

#include <windows.h>

#include <algorithm>

namespace boundedfile {

namespace {

struct Handle {
    HANDLE h;
    ~Handle()
    {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
};

} // namespace

Contents read(const std::string &path, std::uint64_t maxSize)
{
    Contents c;
    c.limit = maxSize;
    std::wstring wide;
    if (path.empty() || !wintext::toWide(path, wide)) {
        c.errorNumber = ERROR_INVALID_NAME;
        return c;
    }
    // FILE_FLAG_BACKUP_SEMANTICS opens a folder too, so it is named as one.
    Handle f{CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS,
                         nullptr)};
    if (f.h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        c.errorNumber = static_cast<int>(e);
        c.outcome = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? Outcome::Missing
                                                                          : Outcome::Unreadable;
        return c;
    }
    switch (GetFileType(f.h)) {
    case FILE_TYPE_DISK: break;
    case FILE_TYPE_CHAR: c.kind = "device"; c.outcome = Outcome::NotRegular; return c;
    case FILE_TYPE_PIPE: c.kind = "FIFO"; c.outcome = Outcome::NotRegular; return c;
    default: c.kind = "special file"; c.outcome = Outcome::NotRegular; return c;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(f.h, &info)) {
        c.errorNumber = static_cast<int>(GetLastError());
        return c;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        c.kind = "folder";
        c.outcome = Outcome::NotRegular;
        return c;
    }
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > maxSize) {
        c.size = size;
        c.outcome = Outcome::TooLarge;
        return c;
    }
    return readWithinLimit(c, size, [&](char *to, std::size_t most) {
        DWORD n = 0;
        if (!ReadFile(f.h, to, static_cast<DWORD>(std::min<std::size_t>(most, 1u << 30)), &n, nullptr)) {
            c.errorNumber = static_cast<int>(GetLastError());
            return -1LL;
        }
        return static_cast<long long>(n);
    });
}

std::string systemErrorText(int errorNumber)
{
    return wintext::errorText(static_cast<unsigned long>(errorNumber));
}

} // namespace boundedfile
