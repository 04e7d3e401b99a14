#pragma once

// One deadline type for every wait on the line: a wait starts a Deadline and
// asks it how long is left, so that all waits round the same way.

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>

class Deadline
{
public:
    using Clock = std::chrono::steady_clock;

    /** A deadline `milliseconds` from now. More than a few years away counts as never. */
    static Deadline after (uint64_t milliseconds)
    {
        constexpr uint64_t cap = uint64_t { 1 } << 37;
        return Deadline (Clock::now() + std::chrono::milliseconds (std::min (milliseconds, cap)));
    }

    static Deadline at (Clock::time_point when)   { return Deadline (when); }

    bool hasExpired() const   { return Clock::now() >= when; }

    /** Whole milliseconds left, rounded up (a wait for them never ends early),
        clamped to what the platform's waits take; 0 once it has passed. */
    uint32_t millisecondsLeft() const
    {
        const auto left = std::chrono::ceil<std::chrono::milliseconds> (when - Clock::now()).count();
        return static_cast<uint32_t> (std::clamp<long long> (left, 0, INT_MAX));
    }

    /** The earlier of the two. */
    Deadline earliest (const Deadline& other) const   { return when <= other.when ? *this : other; }

    Clock::time_point timePoint() const   { return when; }

private:
    explicit Deadline (Clock::time_point t) : when (t) {}

    Clock::time_point when;
};
