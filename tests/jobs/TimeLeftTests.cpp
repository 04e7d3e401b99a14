// The time a transfer still takes, as the window and vx40ctl show it: from the
// bytes that really moved, with the start left out, steady while the rate is,
// and following a clear slowing.

#include <jobs/TimeLeft.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using vx40jobs::TimeLeftEstimate;

namespace
{
    /** The estimates shown at each tick (ten a second, as the window's timer takes them). */
    std::vector<std::optional<double>> run (const std::function<uint64_t (double seconds)>& done, double until,
                                            uint64_t expected)
    {
        TimeLeftEstimate estimate;
        std::vector<std::optional<double>> shown;

        for (int tick = 0; tick <= (int) std::lround (until * 10); ++tick)
        {
            estimate.add (tick / 10.0, done (tick / 10.0), expected);
            shown.push_back (estimate.secondsLeft());
        }

        return shown;
    }

    uint64_t lineRate (double t)   { return (uint64_t) (11520.0 * t); }
}

TEST (TimeLeft, ComesFromTheRateOnceItIsKnown)
{
    struct Case
    {
        const char* name;
        std::function<uint64_t (double)> done;
        double at;
        std::optional<double> secondsLeft;   // empty: no estimate yet
    };

    const Case cases[] = {
        { "nothing in the first second and a half of measuring", lineRate, 2.0, std::nullopt },
        { "the line rate", lineRate, 4.0, (150000.0 - 11520.0 * 4.0) / 11520.0 },
        // A write: 12 KB land in the port's buffers at once, then the line's rate.
        { "a burst at the start does not count", [] (double t) { return (uint64_t) (12288.0 + 11520.0 * t); }, 4.0,
          (150000.0 - 12288.0 - 11520.0 * 4.0) / 11520.0 },
        { "stalled from the start: no estimate", [] (double) { return (uint64_t) 5000; }, 6.0, std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto left = run (c.done, c.at, 150000).back();
        ASSERT_EQ (left.has_value(), c.secondsLeft.has_value()) << c.name;

        if (left.has_value())
        {
            EXPECT_NEAR (*left, *c.secondsLeft, 0.05 * *c.secondsLeft + 0.2) << c.name;
        }
    }
}

TEST (TimeLeft, OnlyGoesDownWhileTheRateIsSteady)
{
    // The bytes come in uneven pieces (a USB adapter hands them on in bursts),
    // around a steady mean: the figure shown must count down, never jump up.
    const auto lumpy = [] (double t)
    {
        const auto steady = 11520.0 * t;
        return (uint64_t) std::max (0.0, steady - 2500.0 * std::fabs (std::sin (t * 7.3)));
    };

    const auto shown = run (lumpy, 12.0, 150000);
    std::optional<double> previous;

    for (std::size_t tick = 0; tick < shown.size(); ++tick)
    {
        if (! shown[tick].has_value())
            continue;

        if (previous.has_value())
        {
            EXPECT_LE (*shown[tick], *previous + 1e-9) << "at " << tick / 10.0 << " s";
        }

        previous = shown[tick];
    }

    ASSERT_TRUE (previous.has_value());
    EXPECT_NEAR (*previous, (150000.0 - 11520.0 * 12.0) / 11520.0, 1.0);
}

TEST (TimeLeft, FollowsAClearSlowingWithinSeconds)
{
    // 20 KB/s for five seconds, then 5 KB/s: the estimate must rise to near the
    // truth rather than keep counting down from the fast start.
    const auto slowsDown = [] (double t) { return (uint64_t) (t < 5 ? 20000.0 * t : 100000.0 + 5000.0 * (t - 5)); };
    const auto shown = run (slowsDown, 12.0, 200000);

    ASSERT_TRUE (shown.back().has_value());
    const auto truth = (200000.0 - 135000.0) / 5000.0;
    EXPECT_GT (*shown.back(), 0.7 * truth);
    EXPECT_LT (*shown.back(), 1.05 * truth);
}

TEST (TimeLeft, ANewTransferStartsFromNothing)
{
    TimeLeftEstimate estimate;
    for (int tick = 0; tick <= 40; ++tick)
        estimate.add (tick / 10.0, lineRate (tick / 10.0), 150000);
    ASSERT_TRUE (estimate.secondsLeft().has_value());

    estimate.reset();
    estimate.add (10.0, 0, 150000);
    EXPECT_FALSE (estimate.secondsLeft().has_value());
}
