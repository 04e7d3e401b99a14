#pragma once

// Trying a unit again after a failure that may pass. Behind ser2net a unit is
// busy for about ten seconds after a stopped write while the server drains; a
// USB unit that was replugged is not found for a moment; a line that was cut
// may be back. A unit that refused, a unit of another model and a problem on
// this computer (a file, a path, the arguments) fail the same way every time:
// those are never tried again.
//
// The pauses before the tries run on the given clock (a test's simulated one
// lets a whole table of tries pass at once) and end early when the job is
// stopped, as Ctrl+C stops vx40ctl.

#include <jobs/UnitJobs.h>
#include <serial/Clock.h>

#include <chrono>
#include <functional>

namespace vx40::jobs
{

/** Whether a job that failed for `cause` may succeed when tried again a little later. */
bool mayPassOnRetry (Cause cause);

/** The pause before the `retry`th try again (1 for the first): 2 s, 5 s, 10 s, then 15 s each. */
std::chrono::milliseconds retryPause (int retry);

struct RetryPlan
{
    int retries = 0;                            // tries again at most, after the first
    serial::Clock* clock = &serial::Clock::system();

    /** Told before each pause: the try that follows it (2 for the first try
        again), why the last one failed, and how long the pause is. */
    std::function<void (int nextTry, Cause cause, std::chrono::milliseconds pause)> onPause = nullptr;
};

/** One try of a bundle on a unit, with the options it is given (the files
    done by an earlier try among them). */
using ApplyTry = std::function<UnitResult (const ApplyOptions& options)>;

/** Tries `applyOnce` until it succeeds, fails for a cause that does not pass
    (mayPassOnRetry), or the plan's retries are used up. Each try again starts
    at the file that failed: the files before it keep the fate the earlier try
    gave them. A stop (the monitor's cancel) during a pause ends it there,
    cancelled. The result's `tries` says how many tries were made. */
UnitResult applyUnitRetrying (const ApplyOptions& options, const JobMonitor& monitor, const RetryPlan& plan,
                              const ApplyTry& applyOnce);

/** The same on the port `portName`, opened anew for each try. */
UnitResult applyUnitRetrying (const std::wstring& portName, const CheckedBundle& bundle, const ApplyOptions& options,
                              const JobMonitor& monitor, const RetryPlan& plan);

} // namespace vx40::jobs
