/*
 * Turns byte counts and seconds into the short texts shown while data moves and when it is done.
 * The byte and time formatters are the building blocks; the status line and the terminal bar put
 * them together with a percentage. Both use an expected size of 0 as "unknown" and then show only
 * the bytes so far, which also keeps the division behind the percentage away from 0.
 */
#include "ProgressText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vx40::jobs
{

namespace
{
    std::string withDecimals (double value, int decimals)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%.*f", decimals, value);
        return text;
    }

    /** The share done, never over 100 (a device that sends more than it announced). */
    unsigned percentOf (uint64_t done, uint64_t expected)
    {
        return static_cast<unsigned> (std::min<uint64_t> (100, done * 100 / expected));
    }
}

std::string formatBytes (uint64_t bytes)
{
    if (bytes < 1024)
        return std::to_string (bytes) + (bytes == 1 ? " byte" : " bytes");

    if (bytes < 1024 * 1024)
        return withDecimals (static_cast<double> (bytes) / 1024.0, 1) + " KB";

    return withDecimals (static_cast<double> (bytes) / (1024.0 * 1024.0), 1) + " MB";
}

std::string formatTimeLeft (double seconds)
{
    // Rounded up before it is split, so 59.2 becomes 60 and reads "1 min 0 s", not "60 s". A
    // negative estimate counts as 0.
    const auto whole = static_cast<long long> (std::ceil (std::max (0.0, seconds)));

    if (whole < 60)
        return std::to_string (whole) + " s";

    return std::to_string (whole / 60) + " min " + std::to_string (whole % 60) + " s";
}

std::string formatSeconds (double seconds)
{
    return withDecimals (seconds, 1);
}

std::string progressText (const std::string& action, uint64_t done, uint64_t expected,
                          std::optional<double> secondsLeft)
{
    if (expected == 0)
        return action + "... " + formatBytes (done);

    auto text = action + "... " + std::to_string (percentOf (done, expected)) + " %";

    if (secondsLeft.has_value() && done < expected)
        text += " (" + formatTimeLeft (*secondsLeft) + " left)";

    return text;
}

std::string progressBar (uint64_t done, uint64_t expected, std::optional<double> secondsLeft, std::size_t barWidth)
{
    if (expected == 0)
        return formatBytes (done);

    // Without this cap `filled` could exceed `barWidth`, and the unsigned `barWidth - filled`
    // below would wrap to a huge length. For 28.8 KB of 64.0 KB and 24 characters, 0.45 * 24 =
    // 10.8 gives 10 filled.
    done = std::min (done, expected);
    const auto filled = static_cast<std::size_t> (static_cast<double> (done) / static_cast<double> (expected)
                                                  * static_cast<double> (barWidth));

    char percent[8];
    std::snprintf (percent, sizeof (percent), "%3u%%", percentOf (done, expected));

    auto line = "[" + std::string (filled, '#') + std::string (barWidth - filled, '.') + "] " + percent
              + "  " + formatBytes (done) + " of " + formatBytes (expected);

    if (secondsLeft.has_value() && done < expected)
        line += "  " + formatTimeLeft (*secondsLeft) + " left";

    return line;
}

} // namespace vx40::jobs
