// vx40ctl on Linux and other POSIX systems.

#include "Platform.h"

#include <serial/TextConversion.h>

#include <csignal>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace vx40::cli
{

namespace platform
{

std::vector<std::string> arguments (int argc, char** argv)
{
    return std::vector<std::string> (argv + (argc > 0 ? 1 : 0), argv + argc);
}

void writeFromSignalHandler (const char* text, std::size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (STDERR_FILENO, text, size);

        if (written <= 0)
            return;   // nothing to be done about it from here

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
    // POSIX streams never translate bytes. A reader that goes away early
    // (vx40ctl save-gong - | head -c 10) makes the write fail, which vx40ctl
    // reports with its exit status, rather than ending it by SIGPIPE.
    std::signal (SIGPIPE, SIG_IGN);
}

bool standardErrorIsTerminal()
{
    return ::isatty (STDERR_FILENO) == 1;
}

bool standardErrorTakesCursorMoves()
{
    const char* term = std::getenv ("TERM");
    return standardErrorIsTerminal() && term != nullptr && std::string (term) != "dumb";
}

bool samePortFile (const std::wstring& a, const std::wstring& b)
{
    // By the node itself: std::filesystem::equivalent declines character devices.
    struct stat first {}, second {};
    return ::stat (utf8FromWide (a).c_str(), &first) == 0 && ::stat (utf8FromWide (b).c_str(), &second) == 0
        && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The same conversions as port discovery and the driver use, so a device path
// given on the command line names the same file the list names.
std::wstring wideFromUtf8 (const std::string& utf8)
{
    return serial::text::utf8ToWide (utf8);
}

std::string utf8FromWide (const std::wstring& wide)
{
    std::string utf8;

    if (serial::text::wideToUtf8 (wide, utf8))
        return utf8;

    // Not a string of Unicode characters: show what can be shown.
    utf8.clear();
    for (const auto unit : wide)
    {
        std::string one;
        utf8 += serial::text::wideToUtf8 (std::wstring (1, unit), one) ? one : std::string ("?");
    }
    return utf8;
}

} // namespace

} // namespace vx40::cli
