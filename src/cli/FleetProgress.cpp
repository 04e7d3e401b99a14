#include "FleetProgress.h"

#include <jobs/ProgressText.h>

#include "Progress.h"

#include <jobs/VisibleText.h>

#include <algorithm>

namespace vx40::cli
{

namespace
{
    constexpr auto redrawInterval = std::chrono::milliseconds (100);

    // A short bar keeps a line with the device's label within 80 columns:
    // a line that wraps would throw the cursor moves off.
    constexpr std::size_t barWidth = 10;
}

std::string fleetSummary (const std::vector<jobs::DeviceRun>& runs, bool differingApart)
{
    std::size_t succeeded = 0;
    std::string differing, failed;

    const auto add = [] (std::string& names, const std::string& label) { names += (names.empty() ? "" : ", ") + label; };

    for (const auto& run : runs)
    {
        if (run.result.succeeded())
            ++succeeded;
        else if (differingApart && run.result.cause == jobs::Cause::otherBytes)
            add (differing, run.target.label);
        else
            add (failed, run.target.label);
    }

    return std::to_string (succeeded) + " of " + std::to_string (runs.size()) + " succeeded"
         + (differing.empty() ? "" : "; differ: " + differing)
         + (failed.empty() ? "" : "; failed: " + failed);
}

FleetProgress::FleetProgress (std::FILE* output, bool draw, const std::vector<jobs::Target>& targets)
    : out (output), drawLines (draw)
{
    for (const auto& target : targets)
    {
        devices.emplace_back();
        devices.back().label = target.label;
        labelWidth = std::max (labelWidth, jobs::visibleText (target.label).size());
    }
}

std::string FleetProgress::endLine (const jobs::DeviceRun& run)
{
    return run.target.label + ": " + run.result.status + " (" + jobs::formatSeconds (run.seconds) + " s)";
}

void FleetProgress::progress (std::size_t index, uint64_t done, uint64_t expected)
{
    auto& device = devices[index];
    const auto now = Clock::now();

    // The clock starts at the first progress call, so time spent waiting for the device does not
    // count towards the estimate.
    if (! device.started.has_value())
        device.started = now;

    device.done = done;
    device.expected = expected;
    device.timeLeft.add (std::chrono::duration<double> (now - *device.started).count(), done, expected);

    if (drawLines && now - lastDraw >= redrawInterval)
        redraw();
}

void FleetProgress::ended (std::size_t index, const jobs::DeviceRun& run)
{
    devices[index].running = false;

    auto text = eraseDrawn() + jobs::visibleLines ({ endLine (run) });

    if (drawLines)
    {
        text += drawnLines();
        lastDraw = Clock::now();
    }

    write (text);
}

void FleetProgress::phase (std::size_t index, jobs::Phase phase)
{
    auto& device = devices[index];

    if (phase == jobs::Phase::checking)
    {
        device.doing = "checking ";
        device.done = 0;
        device.started.reset();
        device.timeLeft.reset();
    }
    else if (phase == jobs::Phase::stopping)
    {
        device.doing = "stopping ";
    }
    else
    {
        // A file read to compare, then written (unit apply --only-changed).
        device.doing = "";
        device.done = 0;
        device.started.reset();
        device.timeLeft.reset();
    }
}

void FleetProgress::file (std::size_t index, const std::string& deviceFile)
{
    // Each file's progress counts from nought, with a time left of its own.
    auto& device = devices[index];
    device.file = deviceFile + " ";
    device.doing = "";
    device.done = 0;
    device.expected = 0;
    device.started.reset();
    device.timeLeft.reset();
}

void FleetProgress::redraw()
{
    // In this order: drawnLines() counts the lines the next erase takes away.
    auto text = eraseDrawn();
    text += drawnLines();
    write (text);
    lastDraw = Clock::now();
}

std::string FleetProgress::drawnLines()
{
    std::vector<std::string> lines;

    for (const auto& device : devices)
    {
        if (! device.running)
            continue;

        const auto secondsLeft = device.expected > device.done ? device.timeLeft.secondsLeft() : std::nullopt;
        // Padded as it is shown: a label's escapes take columns too.
        const auto shownLabel = jobs::visibleText (device.label);
        const auto label = device.label + std::string (labelWidth - shownLabel.size(), ' ');
        const auto state = device.started.has_value() ? jobs::progressBar (device.done, device.expected, secondsLeft, barWidth)
                                                      : std::string ("waiting for the device");
        lines.push_back (label + "  " + device.file + device.doing + state);
    }

    linesDrawn = lines.size();
    return jobs::visibleLines (lines);
}

std::string FleetProgress::eraseDrawn()
{
    std::string moves;

    if (stopNotice != nullptr && ! stopNoticeSeen && stopNotice->load())
    {
        // Nothing was written since the notice (the flag is set right after
        // it, and each change here is one write): it is the line just above
        // the cursor. Up past it to the first progress line, delete the
        // progress lines (the notice moves up into their place), and down
        // again below the notice.
        stopNoticeSeen = true;

        if (linesDrawn > 0)
        {
            moves = "\x1b[" + std::to_string (linesDrawn + 1) + "A\x1b[" + std::to_string (linesDrawn) + "M\x1b[1B";
            linesDrawn = 0;
            return moves;
        }
    }

    // Up to the first progress line, erasing each on the way.
    for (; linesDrawn > 0; --linesDrawn)
        moves += "\x1b[1A\x1b[2K";

    return moves;
}

void FleetProgress::write (const std::string& text)
{
    std::fwrite (text.data(), 1, text.size(), out);
    std::fflush (out);
}

} // namespace vx40::cli
