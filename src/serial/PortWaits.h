#pragma once

// The waits of a local port that are the same on every system: the deadline
// of a time-out, and gathering bytes until enough are queued. The system's
// port file says how many bytes are queued and how one slice of waiting is
// done (poll() on Linux, a sleep between ClearCommError() calls on Windows).

#include "Deadline.h"
#include "SerialPort.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vx40::serial
{

/** Waits until `count` bytes are queued: dataReady then; at the deadline
    dataReady when some came, timedOut when none did; gone when the line went.
    `queued()` gives the bytes queued now, or nothing once the line is gone;
    `waitSlice (queuedNow, millisecondsLeft)` (an int, as the system's waits
    take it) waits a little (never past the
    deadline) and gives a result to end with, or nothing to look again. */
template <typename Queued, typename WaitSlice>
WaitResult gatherBytes (std::size_t count, const Deadline& deadline, Queued&& queued, WaitSlice&& waitSlice)
{
    for (;;)
    {
        const std::optional<std::size_t> now = queued();

        if (! now.has_value())
            return WaitResult::gone;

        if (*now >= count)
            return WaitResult::dataReady;

        const int left = deadline.leftForSystemWait();

        if (left == 0)
            return *now > 0 ? WaitResult::dataReady : WaitResult::timedOut;

        if (const std::optional<WaitResult> ended = waitSlice (*now, left))
            return *ended;
    }
}

} // namespace vx40::serial
