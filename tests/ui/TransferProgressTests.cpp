// The status line's words for a job that moves data: the share done, the time
// left, the bytes so far.

#include <ui/TransferProgress.h>

#include <gtest/gtest.h>


TEST (TransferProgress, TextForKnownAndUnknownSizes)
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
        EXPECT_EQ (progressText (c.action, c.done, c.expected, c.secondsLeft), c.text) << c.text;
}
