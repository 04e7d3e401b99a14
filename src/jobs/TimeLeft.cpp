#include "TimeLeft.h"

#include <algorithm>

namespace vx40::jobs
{

namespace
{
    constexpr double warmUpSeconds = 1.0;      // after the first report, not measured
    constexpr double windowSeconds = 3.0;      // the rate's memory
    constexpr double leastKnownSeconds = 1.5;  // no estimate from less than this
    // A new estimate above the count-down is shown only when it is clearly so: a
    // quarter more, and two seconds at least (near the end a lump of bytes is a
    // large share of what is left).
    constexpr double clearSlowing = 1.25;
    constexpr double clearSlowingSeconds = 2.0;
    // How long an estimate counts down without a move, as a share of the
    // longest time between moves lately (they come a little unevenly), and at least.
    constexpr double countDownGaps = 1.5;
    constexpr double leastCountDownSeconds = 1.0;
}

TimeLeftEstimate::TimeLeftEstimate (double fastestBytesPerSecond)
    : fastest (fastestBytesPerSecond)
{
}

void TimeLeftEstimate::reset()
{
    *this = TimeLeftEstimate (fastest);
}

void TimeLeftEstimate::add (double seconds, uint64_t done, uint64_t expected)
{
    if (! firstReport.has_value() || expected != lastExpected || (measuredFrom.has_value() && done < *measuredFrom))
    {
        startOver (seconds, done, expected);
        return;
    }

    if (done > lastDone)
    {
        moved (seconds, done, expected);
        return;
    }

    // Nothing moved (or a report that came late, behind one already seen).
    if (shown.has_value())
        shown = countedDown (seconds);
}

void TimeLeftEstimate::startOver (double seconds, uint64_t done, uint64_t expected)
{
    reset();
    firstReport = seconds;
    lastDone = done;
    lastExpected = expected;
}

double TimeLeftEstimate::countedDown (double seconds) const
{
    return std::max (0.0, figure - std::min (seconds - figureAt, countDownLimit));
}

void TimeLeftEstimate::moved (double seconds, uint64_t done, uint64_t expected)
{
    lastDone = done;

    if (seconds - *firstReport < warmUpSeconds)
        return;

    moves.push_back (Move { seconds, done });

    if (! measuredFrom.has_value())
    {
        measuredFrom = done;
        return;
    }

    while (moves.size() > 2 && moves[1].seconds <= seconds - windowSeconds)
        moves.pop_front();

    const auto span = moves.back().seconds - moves.front().seconds;

    if (span < leastKnownSeconds || expected == 0)
        return;

    const auto rate = std::min (fastest, static_cast<double> (moves.back().done - moves.front().done) / span);

    if (rate <= 0)
        return;

    const auto estimate = static_cast<double> (expected > done ? expected - done : 0) / rate;

    // Counted down as far as the moves so far allow, before they are looked at anew.
    const auto countDown = shown.has_value() ? std::optional<double> (countedDown (seconds)) : std::nullopt;

    double longestGap = 0;
    for (std::size_t i = 1; i < moves.size(); ++i)
        longestGap = std::max (longestGap, moves[i].seconds - moves[i - 1].seconds);

    countDownLimit = std::max (leastCountDownSeconds, countDownGaps * longestGap);

    figure = estimate;

    if (countDown.has_value() && estimate > *countDown
        && estimate < std::max (*countDown * clearSlowing, *countDown + clearSlowingSeconds))
        figure = *countDown;

    figureAt = seconds;
    shown = figure;
}

} // namespace vx40::jobs
