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
    return ::stat (serial::text::toUtf8 (a).c_str(), &first) == 0 && ::stat (serial::text::toUtf8 (b).c_str(), &second) == 0
        && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}


} // namespace

} // namespace vx40::cli
