#include "FleetProgress.h"

#include <jobs/ProgressText.h>

#include "Progress.h"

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

std::string fleetSummary (const std::vector<jobs::DeviceRun>& runs)
{
    std::size_t succeeded = 0;
    std::string failed;

    for (const auto& run : runs)
    {
        if (run.result.succeeded())
            ++succeeded;
        else
            failed += (failed.empty() ? "" : ", ") + run.target.label;
    }

    return std::to_string (succeeded) + " of " + std::to_string (runs.size()) + " succeeded"
         + (failed.empty() ? "" : "; failed: " + failed);
}

FleetProgress::FleetProgress (std::FILE* output, bool draw, const std::vector<jobs::Target>& targets)
    : out (output), drawLines (draw)
{
    for (const auto& target : targets)
    {
        devices.emplace_back();
        devices.back().label = target.label;
        labelWidth = std::max (labelWidth, target.label.size());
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

    eraseDrawn();
    std::fprintf (out, "%s\n", endLine (run).c_str());

    if (drawLines)
        redraw();

    std::fflush (out);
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
    eraseDrawn();

    for (const auto& device : devices)
    {
        if (! device.running)
            continue;

        const auto secondsLeft = device.expected > device.done ? device.timeLeft.secondsLeft() : std::nullopt;
        const auto label = device.label + std::string (labelWidth - device.label.size(), ' ');
        const auto state = device.started.has_value() ? jobs::progressBar (device.done, device.expected, secondsLeft, barWidth)
                                                      : std::string ("waiting for the device");
        std::fprintf (out, "%s  %s%s%s\n", label.c_str(), device.file.c_str(), device.doing, state.c_str());
        ++linesDrawn;
    }

    std::fflush (out);
    lastDraw = Clock::now();
}

void FleetProgress::eraseDrawn()
{
    // Up to the first progress line, erasing each on the way.
    for (; linesDrawn > 0; --linesDrawn)
        std::fputs ("\x1b[1A\x1b[2K", out);
}

} // namespace vx40::cli
