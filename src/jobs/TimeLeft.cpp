#include "TimeLeft.h"

#include <algorithm>
#include <cmath>

namespace vx40jobs
{

namespace
{
    constexpr double warmUpSeconds = 1.0;     // after the first report, not measured
    constexpr double smoothingSeconds = 2.0;  // the rate's memory
    constexpr double leastKnownSeconds = 1.5; // no estimate from less than this
    // A new estimate above the count-down is shown only when it is clearly so: a
    // quarter more, and two seconds at least (near the end a lump of bytes is a
    // large share of what is left).
    constexpr double clearSlowing = 1.25;
    constexpr double clearSlowingSeconds = 2.0;
}

void TimeLeftEstimate::reset()
{
    *this = TimeLeftEstimate();
}

void TimeLeftEstimate::add (double seconds, uint64_t done, uint64_t expected)
{
    if (! firstReport.has_value())
        firstReport = seconds;

    if (seconds - *firstReport < warmUpSeconds)
        return;

    if (! lastSampleSeconds.has_value())
    {
        lastSampleSeconds = seconds;
        lastSampleDone = done;
        return;
    }

    const auto span = seconds - *lastSampleSeconds;
    if (span <= 0 || done < lastSampleDone)
        return;

    // An exponential average over time: samples that come often weigh little each.
    const auto rate = static_cast<double> (done - lastSampleDone) / span;
    const auto weight = 1.0 - std::exp (-span / smoothingSeconds);
    smoothedRate = measuredSeconds == 0 ? rate : smoothedRate + weight * (rate - smoothedRate);
    measuredSeconds += span;
    lastSampleSeconds = seconds;
    lastSampleDone = done;

    if (measuredSeconds < leastKnownSeconds || smoothedRate <= 0 || expected == 0)
        return;

    const auto estimate = static_cast<double> (expected > done ? expected - done : 0) / smoothedRate;

    if (shown.has_value())
    {
        const auto countedDown = std::max (0.0, *shown - (seconds - shownAt));

        if (estimate > countedDown && estimate < std::max (countedDown * clearSlowing, countedDown + clearSlowingSeconds))
        {
            shown = countedDown;
            shownAt = seconds;
            return;
        }
    }

    shown = estimate;
    shownAt = seconds;
}

} // namespace vx40jobs
