// The arguments from the wide command line, and the console switched to
// UTF-8 output while the program runs.
#include "tmv72ctl/utf8_console.h"

#include "winapi/text.h"

#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <iostream>

namespace {

// The console's output code page before the program changed it; 0 when it
// was left alone.
std::atomic<UINT> savedCodePage{0};

void restoreCodePage()
{
    if (const UINT page = savedCodePage.exchange(0))
        SetConsoleOutputCP(page);
}

// Ctrl+C, Ctrl+Break or the console's closing: the code page is put back,
// then the system's handler ends the program as it would have.
BOOL WINAPI onConsoleEvent(DWORD)
{
    restoreCodePage();
    return FALSE;
}

bool isConsole(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    return handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

} // namespace

Utf8Console::Utf8Console(int argc, char **argv)
{
    int count = 0;
    if (wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        std::vector<std::string> arguments;
        for (int i = 0; i < count; ++i)
            arguments.push_back(wintext::toUtf8(wide[i]));
        LocalFree(wide);
        keep(std::move(arguments));
    } else {
        keep(std::vector<std::string>(argv, argv + argc));
    }

    // One console serves both; its code page is changed only when the
    // program writes to it, never for a pipe or a file.
    if (isConsole(STD_OUTPUT_HANDLE) || isConsole(STD_ERROR_HANDLE)) {
        const UINT page = GetConsoleOutputCP();
        if (page != 0 && page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
            savedCodePage = page;
            SetConsoleCtrlHandler(onConsoleEvent, TRUE);
        }
    }
}

Utf8Console::~Utf8Console()
{
    if (savedCodePage) {
        // What the program wrote reaches the console while it still shows UTF-8.
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        SetConsoleCtrlHandler(onConsoleEvent, FALSE);
        restoreCodePage();
    }
}
