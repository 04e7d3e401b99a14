// vx40ctl on Windows.

#include "Platform.h"

#include <serial/TextConversion.h>

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <fcntl.h>
#include <io.h>

namespace vx40::cli
{

namespace platform
{

std::vector<std::string> arguments (int argc, char** argv)
{
    // argv is in the ANSI code page, which cannot hold every file name: the
    // wide command line can.
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW (::GetCommandLineW(), &count);

    if (wide == nullptr)
        return std::vector<std::string> (argv + (argc > 0 ? 1 : 0), argv + argc);

    std::vector<std::string> result;
    for (int i = 1; i < count; ++i)
        result.push_back (serial::text::toUtf8 (wide[i]));

    ::LocalFree (wide);
    return result;
}

// The C runtime calls a SIGINT handler on a thread of its own, while the
// program goes on: _write and _exit are what it may call from there.
void writeFromSignalHandler (const char* text, std::size_t size)
{
    while (size > 0)
    {
        const auto chunk = static_cast<unsigned int> (std::min<std::size_t> (size, 1 << 20));
        const auto written = ::_write (2, text, chunk);

        if (written <= 0)
            return;

        text += written;
        size -= static_cast<std::size_t> (written);
    }
}

void exitFromSignalHandler (int status)
{
    ::_exit (status);
}

void prepareStandardStreams()
{
    // A phone list goes through byte for byte: no CR LF in place of LF, no end at ^Z.
    _setmode (_fileno (stdin), _O_BINARY);
    _setmode (_fileno (stdout), _O_BINARY);

    // Port names are printed as UTF-8. The console's code page belongs to the
    // console, not to this process: it is put back when the program ends.
    static UINT consoleCodePage = ::GetConsoleOutputCP();

    if (consoleCodePage != 0 && consoleCodePage != CP_UTF8 && ::SetConsoleOutputCP (CP_UTF8))
        std::atexit ([] { ::SetConsoleOutputCP (consoleCodePage); });
}

bool standardErrorIsTerminal()
{
    return _isatty (_fileno (stderr)) != 0;
}

bool standardErrorTakesCursorMoves()
{
    // Windows 10's console takes them once asked to; older ones do not.
    const HANDLE console = ::GetStdHandle (STD_ERROR_HANDLE);
    DWORD mode = 0;

    if (! standardErrorIsTerminal() || ! ::GetConsoleMode (console, &mode))
        return false;

    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0
        || ::SetConsoleMode (console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

bool samePortFile (const std::wstring& a, const std::wstring& b)
{
    // COM5 and \\.\COM5, in any letter case.
    const auto bare = [] (std::wstring name)
    {
        if (name.rfind (L"\\\\.\\", 0) == 0)
            name.erase (0, 4);
        for (auto& c : name)
            c = static_cast<wchar_t> (std::towupper (c));
        return name;
    };

    return bare (a) == bare (b);
}


} // namespace

} // namespace vx40::cli
