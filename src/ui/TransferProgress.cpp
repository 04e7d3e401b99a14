#include "TransferProgress.h"

#include <cmath>

namespace
{
    constexpr double warmUpSeconds = 1.0;     // after the first report, not measured
    constexpr double windowSeconds = 3.0;     // the rate is taken over this much of the recent past
    constexpr double leastSpanSeconds = 1.5;  // no estimate from less than this
}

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

    const auto percent = juce::jmin<uint64_t> (100, done * 100 / expected);
    auto text = action + "... " + juce::String ((juce::int64) percent) + " %";

    if (secondsLeft.has_value() && done < expected)
        text << " (" << formatTimeLeft (*secondsLeft) << " left)";

    return text;
}

void TimeLeftEstimate::reset()
{
    firstReport.reset();
    samples.clear();
}

void TimeLeftEstimate::add (double seconds, uint64_t done)
{
    if (! firstReport.has_value())
        firstReport = seconds;

    if (seconds - *firstReport < warmUpSeconds)
        return;

    samples.push_back ({ seconds, done });

    // Keep one sample at least a window old, so that the span stays a full window.
    while (samples.size() > 2 && samples[1].seconds <= seconds - windowSeconds)
        samples.pop_front();
}

std::optional<double> TimeLeftEstimate::secondsLeft (uint64_t expected) const
{
    if (samples.size() < 2)
        return std::nullopt;

    const auto& oldest = samples.front();
    const auto& newest = samples.back();
    const auto span = newest.seconds - oldest.seconds;

    if (span < leastSpanSeconds || newest.done <= oldest.done)
        return std::nullopt;

    const auto bytesPerSecond = (double) (newest.done - oldest.done) / span;
    const auto remaining = expected > newest.done ? expected - newest.done : 0;
    return (double) remaining / bytesPerSecond;
}
