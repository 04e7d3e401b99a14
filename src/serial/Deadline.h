#pragma once

// One deadline type for every wait on the line: a wait starts a Deadline and
// asks it how long is left, so that all waits round the same way. Times are
// std::chrono durations throughout; only the platform's own waits (poll,
// WaitForSingleObject) take a count, and they take it from left().

#include "Clock.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <optional>

namespace vx40::serial
{

class Deadline
{
public:
    /** A deadline `timeout` from now on `clock`: a time-out of 0 or less has
        passed at once, one of more than a few years counts as never. */
    static Deadline after (std::chrono::milliseconds timeout, const Clock& clock = Clock::system())
    {
        constexpr std::chrono::milliseconds never = std::chrono::hours (24 * 365 * 4);
        return Deadline (clock, clock.now() + std::clamp (timeout, std::chrono::milliseconds (0), never));
    }

    /** The same deadline, each single wait for it no longer than `cap`: a
        transfer's whole time, within which the line may stand still for at
        most `cap` at a time. */
    Deadline withWaitsOfAtMost (std::chrono::milliseconds cap) const
    {
        auto capped = *this;
        capped.waitCap = std::max (cap, std::chrono::milliseconds (0));
        return capped;
    }

    bool hasExpired() const   { return clock->now() >= when; }

    /** The time left in whole milliseconds, rounded up (a wait for it never
        ends early), clamped to what the platform's waits take (an int of
        milliseconds); 0 once it has passed. */
    std::chrono::milliseconds left() const
    {
        const auto ms = std::chrono::ceil<std::chrono::milliseconds> (when - clock->now()).count();
        return std::chrono::milliseconds (std::clamp<long long> (ms, 0, INT_MAX));
    }

    /** How long the next wait may be: what is left, at most the cap. */
    std::chrono::milliseconds nextWait() const
    {
        return waitCap ? std::min (left(), *waitCap) : left();
    }

    /** left() as the count a platform call takes (poll, WSAPoll, WaitForSingleObject). */
    int leftForSystemWait() const   { return static_cast<int> (left().count()); }

private:
    Deadline (const Clock& c, Clock::TimePoint t) : clock (&c), when (t) {}

    const Clock* clock;
    Clock::TimePoint when;
    std::optional<std::chrono::milliseconds> waitCap;
};

} // namespace vx40::serial
