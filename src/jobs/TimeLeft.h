#pragma once

// How long a transfer still takes, for the window's status line and vx40ctl's
// bar alike: both are fed the same progress reports of the jobs.

#include <cstdint>
#include <optional>

namespace vx40jobs
{

/**
    Estimates the time a transfer still takes from a smoothed rate of the bytes
    that really moved.

    - The first second after the first report is left out: a read's first bytes
      may have waited for the reader, and the first piece of a write lands in
      the port's buffers at once.
    - The rate is smoothed over about two seconds, and an estimate appears only
      once a second and a half of it is known.
    - While the rate stays steady the estimate only goes down: a new figure a
      little above the old one counting down is not shown; only a clear slowing
      (a quarter more, and two seconds at least) lets it go up.
*/
class TimeLeftEstimate
{
public:
    void reset();

    /** A progress report: `done` of `expected` bytes had moved `seconds` after some fixed start. */
    void add (double seconds, uint64_t done, uint64_t expected);

    /** The estimate after the last report; nothing until the rate is known. */
    std::optional<double> secondsLeft() const   { return shown; }

private:
    std::optional<double> firstReport;
    std::optional<double> lastSampleSeconds;
    uint64_t lastSampleDone = 0;
    double measuredSeconds = 0;
    double smoothedRate = 0;   // bytes per second
    std::optional<double> shown;
    double shownAt = 0;
};

} // namespace vx40jobs
