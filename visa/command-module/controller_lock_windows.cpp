// The lock of a controller without a lock of its own, on Windows: LockFileEx()
// on a file that every program of this user opens for that controller, in
// %LOCALAPPDATA%\tmv72 (or the user's temporary folder). The lock goes with
// the handle, so a program that ends or crashes gives it back.
#include "visa/command-module/transport.h"

#include "winapi/text.h"

#include <windows.h>

#include <chrono>
#include <thread>

namespace cmdmod {
namespace {

// Asks first for the size, counting the terminator, then for the value. The resize drops the
// terminator: n 10 and got 9 keep 9 characters. If the value grew between the two calls, got is n
// or more and the result is empty.
std::wstring environment(const wchar_t *name)
{
    const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0)
        return {};
    std::wstring value(n, L'\0');
    const DWORD got = GetEnvironmentVariableW(name, value.data(), n);
    value.resize(got < n ? got : 0);
    return value;
}

std::wstring lockFolder()
{
    // With LOCALAPPDATA empty, falls back to the temporary path; a GetTempPathW result longer than
    // MAX_PATH, or a failure, leaves base empty.
    std::wstring base = environment(L"LOCALAPPDATA");
    if (base.empty()) {
        wchar_t temp[MAX_PATH + 1];
        const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
        base.assign(temp, n <= MAX_PATH ? n : 0);
    }
    // Trailing separators are stripped so that exactly one backslash comes before tmv72.
    while (!base.empty() && (base.back() == L'\\' || base.back() == L'/'))
        base.pop_back();
    const std::wstring folder = base + L"\\tmv72";
    // A folder that already exists makes this fail harmlessly; the open in lock() reports any real
    // problem.
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// lockFile_ keeps the HANDLE as an integer, with -1 meaning none. INVALID_HANDLE_VALUE is also -1,
// so a failed open is returned before anything is stored.
HANDLE handleOf(std::intptr_t lockFile) { return reinterpret_cast<HANDLE>(lockFile); }

} // namespace

std::string controllerLockFile(const std::string &describe)
{
    return wintext::toUtf8(lockFolder()) + "\\" + controllerLockName(describe);
}

Transport::~Transport()
{
    if (lockFile_ != -1)
        CloseHandle(handleOf(lockFile_));
}

ViStatus Transport::lock(unsigned milliseconds)
{
    if (lockFile_ != -1)
        return VI_SUCCESS;
    std::wstring path;
    if (!wintext::toWide(controllerLockFile(describe()), path))
        return VI_ERROR_SYSTEM_ERROR;
    // Every sharing mode is allowed so that all programs can keep the file open at once, and
    // OPEN_ALWAYS creates it on first use. Only the lock on byte 0 excludes others.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return VI_ERROR_SYSTEM_ERROR;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        OVERLAPPED at{};
        // LOCKFILE_FAIL_IMMEDIATELY turns this into a poll. A lock held elsewhere gives
        // ERROR_LOCK_VIOLATION and is retried every 2 ms until the deadline.
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            lockFile_ = reinterpret_cast<std::intptr_t>(file);
            return VI_SUCCESS;
        }
        if (GetLastError() != ERROR_LOCK_VIOLATION && GetLastError() != ERROR_IO_PENDING) {
            CloseHandle(file);
            return VI_ERROR_SYSTEM_ERROR;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            CloseHandle(file);
            return VI_ERROR_TMO;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

ViStatus Transport::unlock()
{
    if (lockFile_ == -1)
        return VI_ERROR_SESN_NLOCKED;
    OVERLAPPED at{};
    // Unlocking must name the same range, offset 0 and length 1, that lock() took.
    UnlockFileEx(handleOf(lockFile_), 0, 1, 0, &at);
    CloseHandle(handleOf(lockFile_));
    lockFile_ = -1;
    return VI_SUCCESS;
}

} // namespace cmdmod
