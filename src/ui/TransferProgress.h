#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace vx40::ui
{

/** "2.1 KB", "1.4 MB", "512 bytes" (1 KB = 1024 bytes). */
juce::String formatByteCount (uint64_t bytes);

/** "7 s", "1 min 5 s": whole seconds, rounded up. */
juce::String formatTimeLeft (double seconds);

/** The status line while a job moves data, e.g. "Writing gongR.mp3... 45 % (7 s left)":
    the share done and the time left when the size is known (the time only when
    there is an estimate), else the bytes so far: "Reading phone_numbers.txt... 2.1 KB". */
juce::String progressText (const juce::String& action, uint64_t done, uint64_t expected,
                           std::optional<double> secondsLeft);

} // namespace vx40::ui
