// The time a transfer still takes, as the window and vx40ctl show it: from the
// bytes that really moved, with the start left out, steady while the rate is,
// and following a clear slowing.

#include <jobs/TimeLeft.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace vx40::test
{

using jobs::TimeLeftEstimate;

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

    /** A progress report as a job makes it: `done` bytes, `seconds` after the job started. */
    struct Report
    {
        double seconds;
        uint64_t done;
    };

    /** The reports of a transfer of `size` bytes at 115200 baud (11,520 bytes a
        second) that starts `dataStart` after the job: its progress moves every
        `every` seconds, and by whole `lump`s only (`firstLump` at the first move). */
    std::vector<Report> transferReports (uint64_t size, double dataStart, double every, uint64_t lump, uint64_t firstLump = 0)
    {
        std::vector<Report> reports { { dataStart, 0 } };

        for (double t = dataStart + every; reports.back().done < size; t += every)
        {
            const auto onTheLine = static_cast<uint64_t> (11520.0 * (t - dataStart)) + firstLump;
            reports.push_back ({ t, std::min (size, onTheLine / lump * lump) });
        }

        return reports;
    }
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

TEST (TimeLeft, IsHonestFromItsFirstShowing)
{
    // A 57 s job at 115200 baud, as the jobs report it, against the time the
    // whole job still took. A write reaches its data after the open for
    // writing (350 ms), the write command (100 ms) and the pause before the
    // data (100 ms), and ends half a second after its last byte with the
    // device's OK and the close; a read's data comes 200 ms after the job
    // starts. The estimate is fed as the window takes it (the last report, ten
    // times a second) and as vx40ctl does (every report as it comes).
    constexpr uint64_t size = 640000;
    const auto lineTime = static_cast<double> (size) / 11520.0;

    struct Case
    {
        const char* name;
        std::vector<Report> reports;
        double jobEnds;   // seconds after the job started
    };

    const Case cases[] = {
        // The adapter tells the bytes it still holds: progress is what left, every 50 ms.
        { "gong write through a USB adapter", transferReports (size, 0.55, 0.05, 1), 0.55 + lineTime + 0.7 },
        // A pseudo-terminal takes about 12 KB at a time, once a second, and 17 KB
        // of buffers at the start, all counted as sent when taken.
        { "gong write on a pseudo-terminal", transferReports (size, 0.55, 1.027, 2048, 17408), 0.55 + lineTime + 0.7 },
        // The data is taken as it gathers, in lumps of a kilobyte.
        { "gong read", transferReports (size, 0.2, 0.05, 1024), 0.2 + lineTime + 0.1 },
        // The first bytes were queued during the pause before the data.
        { "gong read whose start waited", transferReports (size, 0.2, 0.05, 1024, 2304), 0.2 + (size - 2304) / 11520.0 + 0.1 },
    };

    for (const auto& c : cases)
    {
        for (const bool ticks : { true, false })
        {
            SCOPED_TRACE (std::string (c.name) + (ticks ? ", ten times a second" : ", every report"));
            TimeLeftEstimate estimate;
            std::optional<double> firstShown;
            std::size_t next = 0;
            int shown = 0;

            // Each step: the time the estimate is asked, and the report it gets.
            const auto end = c.reports.back().seconds;
            for (double t = c.reports.front().seconds; next < c.reports.size() && t <= end + 1e-9;)
            {
                if (ticks)
                {
                    while (next + 1 < c.reports.size() && c.reports[next + 1].seconds <= t + 1e-9)
                        ++next;
                }

                const auto& report = c.reports[next];
                estimate.add (ticks ? t : report.seconds, report.done, size);
                const auto now = ticks ? t : report.seconds;

                if (report.done < size && estimate.secondsLeft().has_value())
                {
                    const auto truth = c.jobEnds - now;
                    EXPECT_NEAR (*estimate.secondsLeft(), truth, 0.15 * truth + 2.5) << "at " << now << " s";
                    if (! firstShown.has_value())
                        firstShown = now;
                    ++shown;
                }

                if (ticks)
                {
                    if (next + 1 == c.reports.size())
                        break;
                    t += 0.1;
                }
                else if (++next == c.reports.size())
                    break;
            }

            ASSERT_TRUE (firstShown.has_value()) << "an estimate appeared";
            EXPECT_LT (*firstShown, 5.0) << "shown within seconds";
            EXPECT_GT (shown, 10);
        }
    }
}

TEST (TimeLeft, ProgressThatFallsBackIsANewTransfer)
{
    // A checked write reads the gong back: its progress runs from 0 again, and
    // the time left is that of the read-back, from its own rate.
    TimeLeftEstimate estimate;
    for (int tick = 0; tick <= 100; ++tick)
        estimate.add (tick / 10.0, std::min<uint64_t> (100000, lineRate (tick / 10.0)), 100000);

    estimate.add (10.1, 0, 100000);
    EXPECT_FALSE (estimate.secondsLeft().has_value()) << "not known yet for the read-back";

    for (int tick = 102; tick <= 150; ++tick)
        estimate.add (tick / 10.0, (uint64_t) (5760.0 * (tick / 10.0 - 10.1)), 100000);

    ASSERT_TRUE (estimate.secondsLeft().has_value());
    EXPECT_NEAR (*estimate.secondsLeft(), (100000.0 - 5760.0 * 4.9) / 5760.0, 1.5) << "the read-back's own rate";
}

} // namespace vx40::test
