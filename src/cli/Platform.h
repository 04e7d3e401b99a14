#pragma once

// What vx40ctl needs from the operating system beyond standard C++: its
// arguments as UTF-8, binary standard streams, whether standard error is a
// terminal. PlatformPosix.cpp and PlatformWindows.cpp implement it; CMake
// compiles the one for the target. (Text between UTF-8 and the wide port
// names is serial/TextConversion.h's.)

#include <cstddef>
#include <string>
#include <vector>

namespace vx40::cli
{

namespace platform
{

/** The command-line arguments after the program's name, as UTF-8. On Windows
    they are taken from the wide command line, whatever argv holds. */
std::vector<std::string> arguments (int argc, char** argv);

/** Standard input and output carry bytes as they are (no CR LF translation on
    Windows); text sent to a console is UTF-8; a write to a pipe nobody reads
    any more fails instead of ending the program (SIGPIPE on POSIX). Called
    once before any I/O. */
void prepareStandardStreams();

/** Hands `size` bytes to standard error as they are, from a signal handler:
    only what such a handler may call (no locks, no allocation, no stdio). */
void writeFromSignalHandler (const char* text, std::size_t size);

/** Ends the program at once with `status`, from a signal handler: no
    destructors, no atexit handlers, no flushing of stdio's buffers. */
[[noreturn]] void exitFromSignalHandler (int status);

/** True when standard error goes to a terminal (a person watches it). */
bool standardErrorIsTerminal();

/** True when standard error is a terminal that takes the cursor moves of
    several progress lines redrawn in place (ANSI: cursor up, erase line). */
bool standardErrorTakesCursorMoves();

/** True when the two port names lead to one port (a link and its target). */
bool samePortFile (const std::wstring& a, const std::wstring& b);

} // namespace

} // namespace vx40::cli
