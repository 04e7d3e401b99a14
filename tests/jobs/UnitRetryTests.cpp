// Retries of a unit job on a simulated clock: which causes are tried again,
// how often, after which pauses, from which file, and that a stop ends the wait.

#include <jobs/UnitRetries.h>

#include <SimulatedClock.h>

#include <gtest/gtest.h>

#include <atomic>

namespace vx40::jobs
{
namespace
{
    using namespace std::chrono_literals;
    using test::SimulatedClock;

    // Makes the result of one failed try, with the cause both in the status text and in the field.
    // The fates are given to the device files in their fixed order, so by default only
    // phone_numbers.txt is there, left incomplete. No more than three fates may be passed, as
    // names has three entries.
    UnitResult failedWith (Cause cause, std::vector<FileFate> fates = { FileFate::incomplete })
    {
        UnitResult result;
        result.job = { Outcome::transferFailed, std::string ("ERROR: couldn't apply the unit: ") + causeName (cause), {} };
        result.job.cause = cause;

        const char* const names[] = { "phone_numbers.txt", "gong.mp3", "gongR.mp3" };
        for (std::size_t i = 0; i < fates.size(); ++i)
            result.files.push_back ({ names[i], fates[i], {} });

        return result;
    }

    /** When each try began, on the clock, from the first. */
    struct Tries
    {
        // The tests hand a pointer to this clock to the plan, so the Tries object has to outlive
        // the call to applyUnitRetrying().
        SimulatedClock clock;
        std::vector<std::chrono::milliseconds> startedAt;
        std::vector<ApplyOptions> optionsGiven;

        // Gives a try that fails with the same cause each time and notes when it was called. It
        // captures this, so the Tries object must stay where it is while the function is in use.
        ApplyTry failingWith (Cause cause)
        {
            return [this, cause] (const ApplyOptions& options)
            {
                startedAt.push_back (clock.elapsed());
                optionsGiven.push_back (options);
                return failedWith (cause);
            };
        }
    };

    TEST (UnitRetries, EachCauseIsTriedAgainOnlyWhenItMayPassWithTheLongerPausesBetween)
    {
        const std::vector<Cause> passing { Cause::cut, Cause::gone, Cause::notFound, Cause::busy, Cause::connectionRefused,
                                           Cause::connectTimeout, Cause::noAnswer, Cause::portStalled };

        // Every cause there is: the ones above tried again, no other.
        for (auto i = static_cast<int> (Cause::none) + 1; i <= static_cast<int> (Cause::other); ++i)
        {
            // Counting through the enum in this way needs its values to be without gaps and
            // Cause::other to stay the last. A cause added between the two is tested by itself,
            // and is expected not to be retried unless it is put into passing.
            const auto cause = static_cast<Cause> (i);
            const bool mayPass = std::find (passing.begin(), passing.end(), cause) != passing.end();
            SCOPED_TRACE (causeName (cause));

            EXPECT_EQ (mayPassOnRetry (cause), mayPass);

            // Made anew for each cause, so that the clock starts at zero again.
            Tries tries;
            RetryPlan plan;
            plan.retries = 3;
            plan.clock = &tries.clock;

            const auto result = applyUnitRetrying ({}, {}, plan, tries.failingWith (cause));

            using ms = std::chrono::milliseconds;
            // Start times, not pauses: after 2, 5 and 10 seconds of waiting the tries begin at 2,
            // 2 + 5 = 7 and 7 + 10 = 17 seconds. A try itself takes no time on this clock.
            const auto expected = mayPass ? std::vector<ms> { 0ms, 2000ms, 7000ms, 17000ms } : std::vector<ms> { 0ms };
            EXPECT_EQ (tries.startedAt, expected);
            EXPECT_EQ (result.tries, static_cast<int> (expected.size()));
            EXPECT_EQ (result.job.cause, cause);
        }
    }

    TEST (UnitRetries, PausesAreTwoFiveTenThenFifteenSecondsEach)
    {
        // The longest case waits 2 + 5 + 10 + 3 * 15 = 62 seconds, but only on the simulated
        // clock.
        const struct { int retries; std::vector<std::chrono::milliseconds> pausesTold; } cases[] = {
            { 0, {} },
            { 1, { 2s } },
            { 2, { 2s, 5s } },
            { 6, { 2s, 5s, 10s, 15s, 15s, 15s } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.retries);
            Tries tries;
            std::vector<std::chrono::milliseconds> told;
            std::vector<int> nextTries;

            RetryPlan plan;
            plan.retries = c.retries;
            plan.clock = &tries.clock;
            plan.onPause = [&] (int next, Cause cause, std::chrono::milliseconds pause)
            {
                EXPECT_EQ (cause, Cause::busy);
                nextTries.push_back (next);
                told.push_back (pause);
            };

            const auto result = applyUnitRetrying ({}, {}, plan, tries.failingWith (Cause::busy));

            EXPECT_EQ (told, c.pausesTold);
            EXPECT_EQ (result.tries, c.retries + 1);
            // An ASSERT, since the loop reads startedAt one place beyond the last pause.
            ASSERT_EQ (tries.startedAt.size(), told.size() + 1);

            // The time between two tries is the pause told, on the clock.
            for (std::size_t i = 0; i < told.size(); ++i)
            {
                EXPECT_EQ (tries.startedAt[i + 1] - tries.startedAt[i], told[i]);
                // The number told is that of the try to come, counted from 1: the first pause, i =
                // 0, announces try 2.
                EXPECT_EQ (nextTries[i], static_cast<int> (i) + 2);
            }
        }
    }

    TEST (UnitRetries, ATryAgainStartsAtTheFileThatFailedAndASuccessEndsTheTries)
    {
        SimulatedClock clock;
        std::vector<std::vector<FileFate>> earlierGiven;

        const ApplyTry applyOnce = [&] (const ApplyOptions& options)
        {
            earlierGiven.push_back (options.earlierFates);

            // The first try writes the list, then the line is cut in gong.mp3.
            if (earlierGiven.size() == 1)
            {
                auto failed = failedWith (Cause::cut, { FileFate::checked, FileFate::incomplete, FileFate::notReached });
                failed.job.fileBytes = 100;
                return failed;
            }

            UnitResult done;
            done.job = { Outcome::succeeded, "Unit applied", {} };
            done.job.fileBytes = 70000;
            for (const auto* name : { "phone_numbers.txt", "gong.mp3", "gongR.mp3" })
                done.files.push_back ({ name, FileFate::checked, {} });
            return done;
        };

        RetryPlan plan;
        // More retries than are needed, so it is the success that ends the tries and not the
        // limit.
        plan.retries = 5;
        plan.clock = &clock;
        const auto result = applyUnitRetrying ({}, {}, plan, applyOnce);

        ASSERT_EQ (earlierGiven.size(), 2u);
        EXPECT_TRUE (earlierGiven[0].empty());
        // Only the list, checked in the first try, is carried over. The incomplete gong.mp3 and
        // the unreached gongR.mp3 are left out, so the second try begins at gong.mp3.
        EXPECT_EQ (earlierGiven[1], std::vector<FileFate> { FileFate::checked });
        EXPECT_TRUE (result.job.succeeded());
        EXPECT_EQ (result.tries, 2);
        EXPECT_EQ (result.job.fileBytes, 70100u);   // what both tries moved
        EXPECT_EQ (clock.elapsed(), 2s);
    }

    TEST (UnitRetries, AStopDuringThePauseEndsItCancelledWithoutAnotherTry)
    {
        Tries tries;
        std::atomic<bool> stop { false };
        JobMonitor monitor;
        monitor.cancelRequested = &stop;

        RetryPlan plan;
        plan.retries = 3;
        plan.clock = &tries.clock;
        // onPause is called before the waiting begins, so the stop is already set when the pause
        // starts.
        plan.onPause = [&] (int, Cause, std::chrono::milliseconds) { stop = true; };

        const auto result = applyUnitRetrying ({}, monitor, plan, tries.failingWith (Cause::gone));

        EXPECT_EQ (tries.startedAt.size(), 1u);
        EXPECT_EQ (result.tries, 1);
        EXPECT_EQ (result.job.outcome, Outcome::cancelled);
        // The cancellation replaces Cause::gone, the cause of the try that failed before the
        // pause.
        EXPECT_EQ (result.job.cause, Cause::cancelled);
        // The first pause would last 2 seconds; less on the clock shows that the wait was broken
        // off and not sat out.
        EXPECT_LT (tries.clock.elapsed(), 2s);
        // rfind with position 0 can only match at the very start, so this tests for a prefix.
        EXPECT_EQ (result.job.status.rfind ("Cancelled: ", 0), 0u) << result.job.status;
    }
}
} // namespace vx40::jobs
