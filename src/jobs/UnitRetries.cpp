#include "UnitRetries.h"

#include <algorithm>

namespace vx40::jobs
{

namespace
{
    // How often a pause looks whether the job was stopped: Ctrl+C is heeded at once to a person.
    constexpr std::chrono::milliseconds stopLookEvery { 100 };

    bool stopRequested (const JobMonitor& monitor)
    {
        return monitor.cancelRequested != nullptr && monitor.cancelRequested->load();
    }

    /** Waits `pause` on `clock`; false when the job was stopped meanwhile. */
    bool waitUnlessStopped (serial::Clock& clock, std::chrono::milliseconds pause, const JobMonitor& monitor)
    {
        const auto until = clock.now() + pause;

        while (! stopRequested (monitor))
        {
            const auto now = clock.now();

            if (now >= until)
                return true;

            clock.sleepFor (std::min (stopLookEvery, std::chrono::duration_cast<std::chrono::milliseconds> (until - now)));
        }

        return false;
    }

    /** The fates of the files done whole by a try (those before the one that
        failed), which the next try does not write again. */
    std::vector<FileFate> doneBefore (const UnitResult& result, std::size_t bundleFiles)
    {
        std::vector<FileFate> done;

        for (std::size_t i = 0; i < std::min (bundleFiles, result.files.size()); ++i)
        {
            const auto fate = result.files[i].fate;

            if (fate != FileFate::checked && fate != FileFate::written && fate != FileFate::unchanged)
                break;

            done.push_back (fate);
        }

        return done;
    }
}

bool mayPassOnRetry (Cause cause)
{
    // The line or the port came and went, or a server was still busy: a
    // moment later it may be back. Every other cause fails the same way again.
    static const Cause passing[] = { Cause::cut, Cause::gone, Cause::notFound, Cause::busy, Cause::connectionRefused,
                                     Cause::connectTimeout, Cause::noAnswer, Cause::portStalled };

    return std::find (std::begin (passing), std::end (passing), cause) != std::end (passing);
}

std::chrono::milliseconds retryPause (int retry)
{
    using std::chrono::seconds;
    return retry <= 1 ? seconds (2) : retry == 2 ? seconds (5) : retry == 3 ? seconds (10) : seconds (15);
}

UnitResult applyUnitRetrying (const ApplyOptions& options, const JobMonitor& monitor, const RetryPlan& plan,
                              const ApplyTry& applyOnce)
{
    auto tryOptions = options;
    auto result = applyOnce (tryOptions);
    result.tries = 1;

    while (! result.job.succeeded() && mayPassOnRetry (result.job.cause) && result.tries <= plan.retries)
    {
        const auto pause = retryPause (result.tries);

        if (plan.onPause != nullptr)
            plan.onPause (result.tries + 1, result.job.cause, pause);

        if (! waitUnlessStopped (*plan.clock, pause, monitor))
        {
            result.job.outcome = Outcome::cancelled;
            result.job.cause = Cause::cancelled;
            result.job.status = stoppedBeforeRetryText (result.job.status);
            return result;
        }

        // The files written whole stay; the one that failed and those after it are written anew.
        tryOptions.earlierFates = doneBefore (result, result.files.size());
        tryOptions.earlierUnit = result.identity;

        const auto tries = result.tries + 1;
        const auto bytesBefore = result.job.fileBytes;
        result = applyOnce (tryOptions);
        result.tries = tries;
        result.job.fileBytes += bytesBefore;
    }

    return result;
}

UnitResult applyUnitRetrying (const std::wstring& portName, const CheckedBundle& bundle, const ApplyOptions& options,
                              const JobMonitor& monitor, const RetryPlan& plan)
{
    return applyUnitRetrying (options, monitor, plan,
                              [&] (const ApplyOptions& tryOptions) { return applyUnit (portName, bundle, tryOptions, monitor); });
}

} // namespace vx40::jobs
