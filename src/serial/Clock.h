#pragma once

// Where every pause and deadline of the device exchange takes its time from.
//
// The program runs on the system's steady clock. A test or a fuzzer that plays
// the device swaps in a clock of its own, so that a whole job, with its pauses
// and its seconds-long time-outs, runs without real waiting.

#include <chrono>
#include <cstdint>

namespace vx40::serial
{

class Clock
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;

    virtual TimePoint now() const = 0;

    /** Pauses the calling thread (or, for a simulated clock, lets the time pass). */
    virtual void sleepFor (std::chrono::milliseconds duration) = 0;

    /** The steady clock and the thread's own sleep. */
    static Clock& system();
};

} // namespace vx40::serial
