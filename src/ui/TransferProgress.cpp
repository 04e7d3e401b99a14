/*
 * Words the progress of a transfer; progressText builds on the other two formatters.
 */
#include "TransferProgress.h"

#include <cmath>

namespace vx40::ui
{

juce::String formatByteCount (uint64_t bytes)
{
    if (bytes < 1024)
        return juce::String ((juce::int64) bytes) + " bytes";

    if (bytes < 1024 * 1024)
        return juce::String ((double) bytes / 1024.0, 1) + " KB";

    return juce::String ((double) bytes / (1024.0 * 1024.0), 1) + " MB";
}

juce::String formatTimeLeft (double seconds)
{
    // Rounded up before the minute split, so 59.2 becomes 60 and reads "1 min 0 s"; a negative
    // estimate counts as 0.
    const auto whole = (juce::int64) std::ceil (juce::jmax (0.0, seconds));

    if (whole < 60)
        return juce::String (whole) + " s";

    return juce::String (whole / 60) + " min " + juce::String (whole % 60) + " s";
}

juce::String progressText (const juce::String& action, uint64_t done, uint64_t expected,
                           std::optional<double> secondsLeft)
{
    if (expected == 0)
        return action + "... " + formatByteCount (done);

    // Rounded down, so 999 of 1000 shows 99 %, and capped at 100 should done pass expected; the
    // zero check above keeps this division valid.
    const auto percent = juce::jmin<uint64_t> (100, done * 100 / expected);
    auto text = action + "... " + juce::String ((juce::int64) percent) + " %";

    if (secondsLeft.has_value() && done < expected)
        text << " (" << formatTimeLeft (*secondsLeft) << " left)";

    return text;
}

} // namespace vx40::ui
