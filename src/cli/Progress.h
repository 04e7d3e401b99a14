#pragma once

// The progress bar on standard error, for a person at a terminal:
//
//   [###########.............]  45%  28.8 KB of 64.0 KB  3 s left
//
// (jobs/ProgressText.h's bar) redrawn in place (carriage return) at most ten
// times a second, and replaced at the end by one line of what moved, e.g.
// "64.0 KB written to gong.mp3 in 5.7 s (11.2 KB/s)".

#include <jobs/DeviceJobs.h>
#include <jobs/TimeLeft.h>

#include <chrono>
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

namespace vx40::cli
{

class TransferProgress
{
public:
    /** Draws on `out` only when `enabled`, and only once the transfer is known to
        be larger than `minimumBytes`. `what` names the device file, `verb` says
        what happened to it ("written to", "read from"). */
    TransferProgress (std::FILE* out, bool enabled, uint64_t minimumBytes, std::string what, std::string verb);

    /** For JobMonitor::onProgress. */
    void update (uint64_t done, uint64_t expected);

    /** For JobMonitor::onPhase: a checked write ends its writing half with the
        line of what was written and draws the check's bar from 0 (the file's
        bytes again, "checked on"); a stopped write takes its bar away. */
    void phase (jobs::Phase phase);

    /** Removes the bar; after a successful transfer that showed it, prints what moved. */
    void finish (bool succeeded);

private:
    using Clock = std::chrono::steady_clock;

    void draw (const std::string& text);
    void erase();

    std::FILE* out;
    bool enabled;
    uint64_t minimumBytes;
    std::string what, verb;

    bool shown = false;
    size_t drawnWidth = 0;
    std::optional<Clock::time_point> started;   // the first report of the transfer
    uint64_t lastDone = 0;
    jobs::TimeLeftEstimate timeLeft;        // as the window estimates it
    Clock::time_point lastDraw {};
};

} // namespace vx40::cli
