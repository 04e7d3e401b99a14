#pragma once

// A clock whose time passes only when someone waits on it: a job's pauses and
// its seconds-long time-outs take no real time at all.

#include <serial/Clock.h>

namespace vx40::test
{

class SimulatedClock final : public serial::Clock
{
public:
    TimePoint now() const override   { return current; }

    void sleepFor (std::chrono::milliseconds duration) override   { current += duration; }

    void advanceTo (TimePoint when)
    {
        if (when > current)
            current = when;
    }

    /** Time passed since the clock was made. */
    std::chrono::milliseconds elapsed() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds> (current - start);
    }

private:
    // Far from zero, so that "a long time ago" is never before the clock's epoch.
    const TimePoint start = TimePoint (std::chrono::hours (24));
    TimePoint current = start;
};

} // namespace vx40::test
