#pragma once

// One deadline type for every wait on the line: a wait starts a Deadline and
// asks it how long is left, so that all waits round the same way.

#include "Clock.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>

namespace vx40::serial
{

class Deadline
{
public:
    /** A deadline `milliseconds` from now on `clock`. More than a few years away counts as never. */
    static Deadline after (uint64_t milliseconds, const Clock& clock = Clock::system())
    {
        constexpr uint64_t cap = uint64_t { 1 } << 37;
        return Deadline (clock, clock.now() + std::chrono::milliseconds (std::min (milliseconds, cap)));
    }

    bool hasExpired() const   { return clock->now() >= when; }

    /** Whole milliseconds left, rounded up (a wait for them never ends early),
        clamped to what the platform's waits take; 0 once it has passed. */
    uint32_t millisecondsLeft() const
    {
        const auto left = std::chrono::ceil<std::chrono::milliseconds> (when - clock->now()).count();
        return static_cast<uint32_t> (std::clamp<long long> (left, 0, INT_MAX));
    }

private:
    Deadline (const Clock& c, Clock::TimePoint t) : clock (&c), when (t) {}

    const Clock* clock;
    Clock::TimePoint when;
};

} // namespace vx40::serial
