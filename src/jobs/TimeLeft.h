#pragma once

// How long a transfer still takes, for the window's status line and vx40ctl's
// bar alike: both are fed the same progress reports of the jobs.

#include <protocol/TransferLimits.h>

#include <cstdint>
#include <deque>
#include <optional>

namespace vx40::jobs
{

/**
    Estimates the time a transfer still takes from the rate at which its bytes
    really moved, and shows nothing until that rate is known.

    - The rate is measured between the moments the progress moved, never from
      the time in between: a write's progress moves in steps (each time the
      port takes another lump, on a pseudo-terminal about once a second), and
      a rate taken halfway between two steps is far too low.
    - The start is left out: the first second after the first report (the
      pause before the data, the first pieces landing in the port's buffers at
      once). The rate is measured from the first move after it, over the last
      three seconds, and is known once a second and a half of it is.
    - No rate is taken above what the line carries (115200 baud): progress that
      runs faster is bytes filling buffers, not reaching the device.
    - Between two moves the estimate counts down, for about as long as the
      moves are apart; a transfer that stops moving holds its figure.
    - While the rate stays steady the estimate only goes down: a new figure a
      little above the count-down is not shown; only a clear slowing (a
      quarter more, and two seconds at least) lets it go up.
    - Progress that falls back below where the rate was measured from is a new
      transfer (the read-back of a checked write): it starts from nothing.
*/
class TimeLeftEstimate
{
public:
    /** `fastestBytesPerSecond`: the most the line carries. */
    explicit TimeLeftEstimate (double fastestBytesPerSecond = static_cast<double> (protocol::lineBytesPerSecond));

    void reset();

    /** A progress report: `done` of `expected` bytes had moved `seconds` after some fixed start. */
    void add (double seconds, uint64_t done, uint64_t expected);

    /** The estimate after the last report; nothing until the rate is known. */
    std::optional<double> secondsLeft() const   { return shown; }

private:
    struct Move
    {
        double seconds;
        uint64_t done;
    };

    void startOver (double seconds, uint64_t done, uint64_t expected);
    void moved (double seconds, uint64_t done, uint64_t expected);
    double countedDown (double seconds) const;

    double fastest;
    std::optional<double> firstReport;
    uint64_t lastDone = 0;
    uint64_t lastExpected = 0;
    std::optional<uint64_t> measuredFrom;   // the bytes done where the rate's measuring began
    std::deque<Move> moves;                 // the moves the rate is measured over
    double countDownLimit = 1.0;            // seconds an estimate counts down without a move

    std::optional<double> shown;
    double figure = 0;    // the estimate at the last move...
    double figureAt = 0;  // ...and when it was made
};

} // namespace vx40::jobs
