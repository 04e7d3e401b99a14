/*
 * Shows a running transfer as one line of text on a stream and turns it into a summary when it
 * ends. Each byte report goes through update(), which records time and count first and then
 * decides whether a redraw is due. draw() and erase() share the width of the last text, so that
 * each knows how much to blank. phase() closes the writing half and starts the state afresh for
 * the check.
 */
#include "Progress.h"

#include "PersonLines.h"

#include <jobs/ProgressText.h>

#include <algorithm>

namespace vx40::cli
{

namespace
{
    constexpr auto redrawInterval = std::chrono::milliseconds (100);
}

TransferProgress::TransferProgress (std::FILE* output, bool isEnabled, uint64_t minimum, std::string file, std::string action)
    : out (output), enabled (isEnabled), minimumBytes (minimum), what (std::move (file)), verb (std::move (action))
{
}

void TransferProgress::update (uint64_t done, uint64_t expected)
{
    const auto now = Clock::now();

    if (! started.has_value())
        started = now;

    // Recorded before the checks below, so a bar that first appears when the size passes the
    // minimum already counts its time from the first report.
    lastDone = done;
    timeLeft.add (std::chrono::duration<double> (now - *started).count(), done, expected);

    if (! enabled || std::max (done, expected) <= minimumBytes)
        return;

    const bool complete = expected != 0 && done >= expected;

    // The first bar and the full one skip the interval: a last report 40 ms after a redraw would
    // otherwise leave the bar short of its end.
    if (shown && ! complete && now - lastDraw < redrawInterval)
        return;

    const auto secondsLeft = expected > done ? timeLeft.secondsLeft() : std::nullopt;
    draw (jobs::progressBar (done, expected, secondsLeft));
    lastDraw = now;
}

void TransferProgress::phase (jobs::Phase phase)
{
    switch (phase)
    {
        case jobs::Phase::checking:
            // Has to come before the resets, as the summary still needs the writing half's start
            // time, byte count and verb.
            finish (true);
            started.reset();
            lastDone = 0;
            shown = false;
            timeLeft.reset();
            verb = "checked on";
            break;

        case jobs::Phase::stopping:
            if (shown)
                erase();
            enabled = false;   // nothing moves any more; the outcome follows
            break;

        case jobs::Phase::transferring:
            break;
    }
}

void TransferProgress::finish (bool succeeded)
{
    if (! shown)
        return;

    erase();

    if (! succeeded || ! started.has_value())
        return;

    const auto seconds = std::chrono::duration<double> (Clock::now() - *started).count();
    auto summary = jobs::formatBytes (lastDone) + " " + verb + " " + what + " in " + jobs::formatSeconds (seconds) + " s";

    if (seconds > 0.0)
        summary += " (" + jobs::formatBytes (static_cast<uint64_t> (static_cast<double> (lastDone) / seconds)) + "/s)";

    tell (out, summary);
}

void TransferProgress::draw (const std::string& text)
{
    // Blanks over whatever a longer line before left behind; no terminal
    // control sequences, so any console shows it.
    const auto padding = drawnWidth > text.size() ? drawnWidth - text.size() : 0;
    // After 60 characters, a text of 57 gets 3 blanks; the width then drops to 57, since the rest
    // is already blank.
    std::fprintf (out, "\r%s%s", text.c_str(), std::string (padding, ' ').c_str());
    std::fflush (out);

    drawnWidth = text.size();
    shown = true;
}

void TransferProgress::erase()
{
    std::fprintf (out, "\r%s\r", std::string (drawnWidth, ' ').c_str());
    std::fflush (out);
    drawnWidth = 0;
}

} // namespace vx40::cli
