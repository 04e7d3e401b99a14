#include "Progress.h"

#include <algorithm>
#include <cmath>

namespace vx40::cli
{

namespace
{
    constexpr auto redrawInterval = std::chrono::milliseconds (100);

    std::string oneDecimal (double value, int decimals)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%.*f", decimals, value);
        return text;
    }

    std::string formatTimeLeft (double seconds)
    {
        const auto whole = static_cast<long long> (std::ceil (std::max (0.0, seconds)));
        char text[32];
        std::snprintf (text, sizeof (text), "%lld:%02lld left", whole / 60, whole % 60);
        return text;
    }
}

std::string formatBytes (uint64_t bytes)
{
    if (bytes < 1024)
        return std::to_string (bytes) + (bytes == 1 ? " byte" : " bytes");

    if (bytes < 1024 * 1024)
        return oneDecimal (static_cast<double> (bytes) / 1024.0, 1) + " KB";

    return oneDecimal (static_cast<double> (bytes) / (1024.0 * 1024.0), 2) + " MB";
}

std::string formatSeconds (double seconds)
{
    return oneDecimal (seconds, 1);
}

std::string progressLine (uint64_t done, uint64_t expected, std::optional<double> secondsLeft, std::size_t barWidth)
{
    if (expected == 0)
        return formatBytes (done);

    done = std::min (done, expected);
    const auto fraction = static_cast<double> (done) / static_cast<double> (expected);
    const auto filled = static_cast<size_t> (fraction * static_cast<double> (barWidth));

    char percent[8];
    std::snprintf (percent, sizeof (percent), "%3d%%", static_cast<int> (fraction * 100.0));

    auto line = "[" + std::string (filled, '#') + std::string (barWidth - filled, '.') + "] " + percent
              + "  " + formatBytes (done) + " of " + formatBytes (expected);

    if (secondsLeft.has_value() && done < expected)
        line += "  " + formatTimeLeft (*secondsLeft);

    return line;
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

    lastDone = done;
    timeLeft.add (std::chrono::duration<double> (now - *started).count(), done, expected);

    if (! enabled || std::max (done, expected) <= minimumBytes)
        return;

    const bool complete = expected != 0 && done >= expected;

    if (shown && ! complete && now - lastDraw < redrawInterval)
        return;

    const auto secondsLeft = expected > done ? timeLeft.secondsLeft() : std::nullopt;
    draw (progressLine (done, expected, secondsLeft));
    lastDraw = now;
}

void TransferProgress::phase (jobs::Phase phase)
{
    switch (phase)
    {
        case jobs::Phase::checking:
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
    auto summary = formatBytes (lastDone) + " " + verb + " " + what + " in " + formatSeconds (seconds) + " s";

    if (seconds > 0.0)
        summary += " (" + formatBytes (static_cast<uint64_t> (static_cast<double> (lastDone) / seconds)) + "/s)";

    std::fprintf (out, "%s\n", summary.c_str());
    std::fflush (out);
}

void TransferProgress::draw (const std::string& text)
{
    // Blanks over whatever a longer line before left behind; no terminal
    // control sequences, so any console shows it.
    const auto padding = drawnWidth > text.size() ? drawnWidth - text.size() : 0;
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
