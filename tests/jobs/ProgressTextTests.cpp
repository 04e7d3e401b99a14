// The words and figures of a transfer's progress that the window's status
// line and vx40ctl's bar share.

#include <jobs/ProgressText.h>

#include <gtest/gtest.h>

#include <optional>

namespace vx40::test
{

TEST (ProgressText, TheStatusLineForKnownAndUnknownSizes)
{
    struct Case { const char* action; uint64_t done, expected; std::optional<double> secondsLeft; const char* text; };

    const Case cases[] = {
        { "Writing gongR.mp3",         0,       150000,  std::nullopt, "Writing gongR.mp3... 0 %" },
        { "Writing gongR.mp3",         67500,   150000,  6.2,          "Writing gongR.mp3... 45 % (7 s left)" },
        { "Writing gong.mp3",          149999,  150000,  0.01,         "Writing gong.mp3... 99 % (1 s left)" },
        { "Writing gong.mp3",          150000,  150000,  0.0,          "Writing gong.mp3... 100 %" },   // no time left at the end
        { "Reading gong.mp3",          10,      1048576, 91.0,         "Reading gong.mp3... 0 % (1 min 31 s left)" },
        { "Reading gong.mp3",          524288,  1048576, 60.0,         "Reading gong.mp3... 50 % (1 min 0 s left)" },
        { "Reading phone_numbers.txt", 2150,    0,       std::nullopt, "Reading phone_numbers.txt... 2.1 KB" },
        { "Reading phone_numbers.txt", 1023,    0,       std::nullopt, "Reading phone_numbers.txt... 1023 bytes" },
        { "Reading backup.txt",        1572864, 0,       5.0,          "Reading backup.txt... 1.5 MB" },   // no time without a size
        { "Reading gong.mp3",          300,     200,     std::nullopt, "Reading gong.mp3... 100 %" },      // never over 100
    };

    for (const auto& c : cases)
        EXPECT_EQ (jobs::progressText (c.action, c.done, c.expected, c.secondsLeft), c.text) << c.text;
}

TEST (ProgressText, TheTerminalBarForKnownAndUnknownSizes)
{
    struct Case { uint64_t done, expected; std::optional<double> secondsLeft; const char* bar; };

    const Case cases[] = {
        { 0,       65536,   std::nullopt, "[..........]   0%  0 bytes of 64.0 KB" },
        { 29492,   65536,   2.2,          "[####......]  45%  28.8 KB of 64.0 KB  3 s left" },
        { 65536,   65536,   0.0,          "[##########] 100%  64.0 KB of 64.0 KB" },   // no time left at the end
        { 70000,   65536,   std::nullopt, "[##########] 100%  64.0 KB of 64.0 KB" },   // never past the whole
        { 1,       0,       std::nullopt, "1 byte" },                                   // no size yet: the bytes so far
        { 1572864, 0,       std::nullopt, "1.5 MB" },
        { 524288,  1048576, 95.0,         "[#####.....]  50%  512.0 KB of 1.0 MB  1 min 35 s left" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (jobs::progressBar (c.done, c.expected, c.secondsLeft, 10), c.bar) << c.bar;
}

} // namespace vx40::test
