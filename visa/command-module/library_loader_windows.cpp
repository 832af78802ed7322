// Opening a library at run time on Windows: LoadLibraryExW with the safe
// search (never the working directory, never PATH), names converted between
// UTF-8 and UTF-16 at the API.
#include "visa/command-module/library_loader.h"

#include "winapi/text.h"

#include <windows.h>

#include <cstdio>

namespace cmdmod {
namespace {

// A bare name: the application's folder, the folders added by
// AddDllDirectory (or SetDllDirectory), then System32.
constexpr DWORD kSearchFlags = LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
// An absolute path: the library's dependencies are looked for in its own
// folder first, then as for a bare name.
constexpr DWORD kFileFlags = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;

// The name shown in a message: the name itself when it is UTF-8, else with
// each byte that is not part of a UTF-8 character shown as \xNN.
std::string shownName(const std::string &name)
{
    if (name.empty() ||
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), int(name.size()),
                            nullptr, 0) > 0)
        return name;
    std::string shown;
    for (std::size_t i = 0; i < name.size();) {
        // The UTF-8 character that starts here (of one to four bytes), if any.
        std::size_t length = 0;
        for (std::size_t n = 1; n <= 4 && i + n <= name.size(); ++n)
            if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data() + i, int(n),
                                    nullptr, 0) > 0) {
                length = n;
                break;
            }
        if (length) {
            shown.append(name, i, length);
            i += length;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(static_cast<unsigned char>(name[i])));
            shown += escaped;
            ++i;
        }
    }
    return shown;
}

// The system's text for an error code as one line of UTF-8, with the code:
// "error 193: the file is not a valid Win32 application".
std::string systemErrorText(DWORD code)
{
    std::string line = "error " + std::to_string(code);
    wchar_t *buffer = nullptr;
    const DWORD size = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    if (size && buffer) {
        std::string text = wintext::toUtf8(std::wstring_view(buffer, size));
        for (char &c : text)
            if (static_cast<unsigned char>(c) < ' ' || c == 0x7F)
                c = ' ';
        // Its insert (inserts are not filled in) is the library.
        if (const std::size_t insert = text.find("%1"); insert != std::string::npos)
            text.replace(insert, 2, "the file");
        while (!text.empty() && (text.back() == ' ' || text.back() == '.'))
            text.pop_back();
        if (!text.empty())
            line += ": " + text;
    }
    LocalFree(buffer);
    return line;
}

// The file a module was loaded from (the program's for null); "" when
// Windows cannot tell.
std::wstring moduleFile(HMODULE module)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, path.data(), DWORD(path.size()));
        if (length == 0)
            return L"";
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= 32768)
            return L"";
        path.resize(path.size() * 2);
    }
}

// The application's folder and System32, as wide paths.
std::wstring applicationFolder()
{
    const std::wstring program = moduleFile(nullptr);
    const std::size_t last = program.find_last_of(L"\\/");
    return last == std::wstring::npos ? L"" : program.substr(0, last);
}

std::wstring systemFolder()
{
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    return length && length < MAX_PATH ? std::wstring(system, length) : L"";
}

// Whether a bare name is a file in the application's folder or System32.
bool inFixedSearchFolders(const std::wstring &name)
{
    for (const std::wstring &folder : {applicationFolder(), systemFolder()}) {
        if (folder.empty())
            continue;
        const DWORD attributes = GetFileAttributesW((folder + L"\\" + name).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return true;
    }
    return false;
}

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

} // namespace

bool isAbsoluteLibraryPath(const std::string &name)
{
    // C:\ or C:/
    if (name.size() >= 3 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) &&
        name[1] == ':' && isSeparator(name[2]))
        return true;
    // \\server\share (or \\?\C:\...): a server's name, a separator, a share.
    if (name.size() >= 5 && isSeparator(name[0]) && isSeparator(name[1]) && !isSeparator(name[2])) {
        const std::size_t share = name.find_first_of("\\/", 2);
        return share != std::string::npos && share + 1 < name.size() && !isSeparator(name[share + 1]);
    }
    return false;
}

bool isBareLibraryName(const std::string &name)
{
    return !name.empty() && name.find_first_of("\\/:") == std::string::npos;
}

std::string loaderSearchPlaces()
{
    std::string places = "the application's folder";
    if (const std::wstring folder = applicationFolder(); !folder.empty())
        places += " (" + wintext::toUtf8(std::wstring_view(folder.data(), folder.size())) + ")";
    places += ", folders added by AddDllDirectory, System32";
    if (const std::wstring folder = systemFolder(); !folder.empty())
        places += " (" + wintext::toUtf8(std::wstring_view(folder.data(), folder.size())) + ")";
    places += "; not PATH and not the working directory";
    return places;
}

bool openRunTimeLibrary(const std::string &name, bool /*ownCalls*/, RunTimeLibrary &out,
                        bool &notFound, std::string &error)
{
    notFound = false;
    out = RunTimeLibrary{};
    std::wstring wide;
    if (!wintext::toWide(name, wide)) {
        error = shownName(name) + ": not a name Windows can take (not UTF-8 text)";
        return false;
    }
    const bool bare = isBareLibraryName(name);
    if (!bare && !isAbsoluteLibraryPath(name)) {
        error = name + ": give the library as an absolute path or as a bare library name "
                       "for the system's library search";
        return false;
    }
    if (!bare) {
        // With the search flags the loader takes backslashes alone as separators.
        for (wchar_t &c : wide)
            if (c == L'/')
                c = L'\\';
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD code = GetLastError();
            notFound = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
                       code == ERROR_BAD_NETPATH || code == ERROR_BAD_NET_NAME;
            error = name + ": " + (notFound ? "No such file or directory (" + systemErrorText(code) + ")"
                                            : systemErrorText(code));
            return false;
        }
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            error = name + ": not a file";
            return false;
        }
    }
    // No dialog box of the system's for a library that cannot be loaded.
    DWORD previousMode = 0;
    const bool quiet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    HMODULE module = LoadLibraryExW(wide.c_str(), nullptr, bare ? kSearchFlags : kFileFlags);
    const DWORD code = module ? 0 : GetLastError();
    if (quiet)
        SetThreadErrorMode(previousMode, nullptr);
    if (!module) {
        // Either the name is in none of the folders, or a library it needs
        // is missing: the name in the application's folder or System32 tells
        // which (a folder added by AddDllDirectory cannot be listed: there a
        // missing dependency reads as the name not found).
        if (bare && code == ERROR_MOD_NOT_FOUND && !inFixedSearchFolders(wide)) {
            notFound = true;
            error = name + ": not found by the system's library search (" + loaderSearchPlaces() + ")";
        } else if (code == ERROR_MOD_NOT_FOUND) {
            error = name + ": not a loadable library (a library it needs is missing: " +
                    systemErrorText(code) + ")";
        } else {
            error = name + ": not a loadable library (" + systemErrorText(code) + ")";
        }
        return false;
    }
    out.handle = module;
    const std::wstring file = moduleFile(module);
    out.file = wintext::toUtf8(std::wstring_view(file.data(), file.size()));
    if (out.file.empty())
        out.file = name;
    return true;
}

void *runTimeSymbol(const RunTimeLibrary &library, const char *name)
{
    if (!library.handle)
        return nullptr;
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library.handle), name));
}

void closeRunTimeLibrary(RunTimeLibrary &library)
{
    if (library.handle)
        FreeLibrary(static_cast<HMODULE>(library.handle));
    library = RunTimeLibrary{};
}

bool isOwnFunction(const void *address)
{
    constexpr DWORD flags =
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    HMODULE theirs = nullptr, ours = nullptr;
    return GetModuleHandleExW(flags, static_cast<const wchar_t *>(address), &theirs) &&
           GetModuleHandleExW(flags, reinterpret_cast<const wchar_t *>(&isOwnFunction), &ours) &&
           theirs == ours;
}

bool somethingAt(const std::string &path)
{
    std::wstring wide;
    return wintext::toWide(path, wide) && !wide.empty() &&
           GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace cmdmod
