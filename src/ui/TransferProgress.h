#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <deque>
#include <optional>

/** "2.1 KB", "1.4 MB", "512 bytes" (1 KB = 1024 bytes). */
juce::String formatByteCount (uint64_t bytes);

/** "7 s", "1 min 5 s": whole seconds, rounded up. */
juce::String formatTimeLeft (double seconds);

/** The status line while a job moves data, e.g. "Writing gongR.mp3... 45 % (7 s left)":
    the share done and the time left when the size is known (the time only when
    there is an estimate), else the bytes so far: "Reading phone_numbers.txt... 2.1 KB". */
juce::String progressText (const juce::String& action, uint64_t done, uint64_t expected,
                           std::optional<double> secondsLeft);

/**
    Estimates the time a transfer still takes from the bytes that actually
    moved in the last few seconds.

    The first second after the first report is left out: a write hands its
    first kilobytes to the port's buffers at once, far faster than the line
    takes them, and a read's first bytes may have waited for the reader.
*/
class TimeLeftEstimate
{
public:
    void reset();

    /** A sample: `done` bytes had moved `seconds` after some fixed start. */
    void add (double seconds, uint64_t done);

    /** Seconds until `expected` bytes have moved, once the rate is known. */
    std::optional<double> secondsLeft (uint64_t expected) const;

private:
    struct Sample { double seconds; uint64_t done; };

    std::optional<double> firstReport;
    std::deque<Sample> samples;
};
