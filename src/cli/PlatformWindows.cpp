// vx40ctl on Windows.

#include "Platform.h"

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

namespace
{
    std::string utf8Of (const wchar_t* wide, int length)
    {
        if (length == 0)
            return {};

        const auto size = ::WideCharToMultiByte (CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
        std::string utf8 (static_cast<size_t> (size > 0 ? size : 0), '\0');

        if (size > 0)
            ::WideCharToMultiByte (CP_UTF8, 0, wide, length, utf8.data(), size, nullptr, nullptr);

        return utf8;
    }
}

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
        result.push_back (utf8Of (wide[i], static_cast<int> (::wcslen (wide[i]))));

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

std::wstring wideFromUtf8 (const std::string& utf8)
{
    if (utf8.empty())
        return {};

    const auto length = static_cast<int> (utf8.size());
    const auto size = ::MultiByteToWideChar (CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring wide (static_cast<size_t> (size > 0 ? size : 0), L'\0');

    if (size > 0)
        ::MultiByteToWideChar (CP_UTF8, 0, utf8.data(), length, wide.data(), size);

    return wide;
}

std::string utf8FromWide (const std::wstring& wide)
{
    return utf8Of (wide.data(), static_cast<int> (wide.size()));
}

} // namespace

} // namespace vx40::cli
