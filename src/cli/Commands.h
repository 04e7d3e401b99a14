#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace vx40::cli
{

/** The exit statuses: a script tells a device that failed from a call it got wrong. */
enum ExitStatus
{
    exitSucceeded = 0,
    exitFailed = 1,      // the device, the port or a local file failed
    exitWrongUsage = 2   // unknown command or option, missing argument, no single port to take
};

/** Runs the command line (without the program's name): data on standard output,
    the outcome on standard error. Returns the exit status. */
int run (const std::vector<std::string>& arguments);

/** True once the notice of a first Ctrl+C (or SIGTERM) is on standard error:
    for progress lines that take themselves away from above it
    (FleetProgress::takeStopNotice). */
const std::atomic<bool>& stopNoticeWritten();

} // namespace vx40::cli
