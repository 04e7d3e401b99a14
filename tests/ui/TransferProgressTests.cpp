// The status line's words for a job that moves data: the share done, the time
// left, the bytes so far; and the estimate of the time left from the bytes
// that actually moved.

#include <ui/TransferProgress.h>

#include <gtest/gtest.h>

#include <cmath>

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

TEST (TransferProgress, TimeLeftComesFromTheRecentRateAfterTheStart)
{
    // Samples ten times a second, as the window's timer takes them.
    struct Case
    {
        const char* name;
        std::function<uint64_t (double seconds)> done;   // bytes moved by then
        double at;                                       // ask at this time
        uint64_t expected;
        std::optional<double> secondsLeft;               // empty: no estimate yet
    };

    const auto lineRate = [] (double t) { return (uint64_t) (11520.0 * t); };
    // A write: 12 KB go into the port's buffers at once, then the line's rate.
    const auto burstThenLine = [] (double t) { return (uint64_t) (12288.0 + 11520.0 * t); };
    // 20 KB/s for five seconds, then 5 KB/s.
    const auto slowsDown = [] (double t) { return (uint64_t) (t < 5 ? 20000.0 * t : 100000.0 + 5000.0 * (t - 5)); };

    const Case cases[] = {
        { "nothing before the warm-up and a span",  lineRate,      2.0,  150000, std::nullopt },
        { "the line rate",                           lineRate,      4.0,  150000, (150000.0 - 11520.0 * 4.0) / 11520.0 },
        { "a burst at the start does not count",     burstThenLine, 4.0,  150000, (150000.0 - 12288.0 - 11520.0 * 4.0) / 11520.0 },
        { "the recent rate after a slow-down",       slowsDown,     9.0,  200000, (200000.0 - 120000.0) / 5000.0 },
        { "stalled: no estimate",                    [] (double) { return (uint64_t) 5000; }, 6.0, 150000, std::nullopt },
    };

    for (const auto& c : cases)
    {
        TimeLeftEstimate estimate;

        for (int tick = 0; tick <= (int) std::lround (c.at * 10); ++tick)
            estimate.add (tick / 10.0, c.done (tick / 10.0));

        const auto left = estimate.secondsLeft (c.expected);
        ASSERT_EQ (left.has_value(), c.secondsLeft.has_value()) << c.name;

        if (left.has_value())
        {
            EXPECT_NEAR (*left, *c.secondsLeft, 0.05 * *c.secondsLeft + 0.2) << c.name;
        }
    }

    // A new job starts from nothing.
    TimeLeftEstimate estimate;
    for (int tick = 0; tick <= 40; ++tick)
        estimate.add (tick / 10.0, lineRate (tick / 10.0));
    ASSERT_TRUE (estimate.secondsLeft (150000).has_value());
    estimate.reset();
    estimate.add (10.0, 0);
    EXPECT_FALSE (estimate.secondsLeft (150000).has_value());
}
