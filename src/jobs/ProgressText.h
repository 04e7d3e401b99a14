#pragma once

// The words and figures of a transfer's progress, for both front ends: the
// window's status line ("Writing gongR.mp3... 45 % (7 s left)") and vx40ctl's
// bar on a terminal ("[##########..............]  45%  28.8 KB of 64.0 KB
// 7 s left"), and the sizes and times in their end lines. UTF-8.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vx40::jobs
{

/** "1 byte", "512 bytes", "28.8 KB", "1.5 MB" (1 KB = 1024 bytes). */
std::string formatBytes (uint64_t bytes);

/** "7 s", "1 min 5 s": whole seconds, rounded up. */
std::string formatTimeLeft (double seconds);

/** "9.3" of 9.27: seconds as end lines give them. */
std::string formatSeconds (double seconds);

/** The status line while a job moves data, e.g. "Writing gongR.mp3... 45 % (7 s left)":
    the share done and the time left when the size is known (the time only when
    there is an estimate), else the bytes so far: "Reading phone_numbers.txt... 2.1 KB". */
std::string progressText (const std::string& action, uint64_t done, uint64_t expected,
                          std::optional<double> secondsLeft);

/** A terminal's bar for `done` of `expected` bytes (0: not known yet: only the
    bytes so far), with the time left when there is an estimate; the bar
    `barWidth` characters wide. */
std::string progressBar (uint64_t done, uint64_t expected, std::optional<double> secondsLeft, std::size_t barWidth = 24);

} // namespace vx40::jobs
