#pragma once

// Progress of several devices at once, on standard error. On a terminal that
// takes cursor moves, one line per running device, redrawn in place at most
// ten times a second:
//
//   ttyUSB2 [serial ABC123]  [#####.....]  52%  133.1 KB of 256.0 KB  11 s left
//   ttyUSB3 [serial ABC124]  [####......]  47%  120.3 KB of 256.0 KB  12 s left
//
// and above them, as each device ends, the line that stays:
//
//   ttyUSB2 [serial ABC123]: Gong file written (9.3 s)
//
// Elsewhere (a pipe, a log file) only the lines that stay. Each change goes
// out in one write, so that the one line a Ctrl+C's notice adds from its
// signal handler ("Stopping: ...") lands below the drawn lines, never amid
// them; the next change takes the drawn lines above it away (delete line),
// so none stays above the results. When all have ended, one line sums them
// up:
//
//   3 of 4 succeeded; failed: ttyUSB4 [serial ABC125]

#include <jobs/DeviceRuns.h>

#include <jobs/TimeLeft.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

namespace vx40::cli
{

/** The last line of a run on several devices: "3 of 3 succeeded", or
    "2 of 3 succeeded; failed: <label>, <label>" in the order of the devices.
    `differingApart`, for a check: a unit found to hold other bytes did not
    fail, it answered; it is named under "differ:" before the failed ones. */
std::string fleetSummary (const std::vector<jobs::DeviceRun>& runs, bool differingApart = false);

class FleetProgress : public jobs::RunReport
{
public:
    FleetProgress (std::FILE* out, bool drawLines, const std::vector<jobs::Target>& targets);

    void progress (std::size_t device, uint64_t done, uint64_t expected) override;
    void ended (std::size_t device, const jobs::DeviceRun& run) override;
    void phase (std::size_t device, jobs::Phase phase) override;
    void file (std::size_t device, const std::string& deviceFile) override;

    /** The line that stays when a device's run ends. */
    static std::string endLine (const jobs::DeviceRun& run);

    /** Once `requested` is true, a signal handler has written one line of
        its own below the drawn lines (the stop's notice): the next change
        removes the drawn lines from above it, and the notice stays. */
    void takeStopNotice (const std::atomic<bool>& requested)   { stopNotice = &requested; }

private:
    using Clock = std::chrono::steady_clock;

    struct Device
    {
        std::string label;
        uint64_t done = 0, expected = 0;
        std::optional<Clock::time_point> started;
        jobs::TimeLeftEstimate timeLeft;
        bool running = true;
        const char* doing = "";   // "checking " while a written gong is read back
        std::string file;         // a unit's files one after another: "gong.mp3 " while it moves
    };

    void redraw();
    std::string drawnLines();
    std::string eraseDrawn();
    void write (const std::string& text);

    std::FILE* out;
    bool drawLines;
    std::vector<Device> devices;
    std::size_t labelWidth = 0;
    std::size_t linesDrawn = 0;
    Clock::time_point lastDraw {};
    const std::atomic<bool>* stopNotice = nullptr;
    bool stopNoticeSeen = false;
};

} // namespace vx40::cli
