// The one deadline of every wait, on a simulated clock: what is left rounds
// up and never goes below 0, a time-out of 0 or less has passed at once, one
// of years is clamped to what a platform wait takes, and a capped deadline's
// next wait is the cap while more is left.

#include <SimulatedClock.h>

#include <serial/Deadline.h>

#include <gtest/gtest.h>

#include <climits>

namespace vx40::test
{

using serial::Deadline;
using namespace std::chrono_literals;

TEST (Deadline, WhatIsLeftRoundsUpClampsAndTheCapBoundsEachWait)
{
    SimulatedClock clock;

    const auto deadline = Deadline::after (2500ms, clock);
    const auto capped = deadline.withWaitsOfAtMost (1000ms);
    EXPECT_EQ (deadline.left(), 2500ms);
    EXPECT_EQ (deadline.nextWait(), 2500ms);
    EXPECT_EQ (capped.nextWait(), 1000ms);

    clock.advanceTo (clock.now() + 1999500us);
    EXPECT_EQ (deadline.left(), 501ms) << "rounded up: a wait for it never ends early";
    EXPECT_EQ (capped.nextWait(), 501ms) << "the cap never lengthens a wait";
    EXPECT_FALSE (deadline.hasExpired());

    clock.advanceTo (clock.now() + 600ms);
    EXPECT_TRUE (deadline.hasExpired());
    EXPECT_EQ (deadline.left(), 0ms);
    EXPECT_EQ (capped.nextWait(), 0ms);

    EXPECT_TRUE (Deadline::after (0ms, clock).hasExpired());
    EXPECT_TRUE (Deadline::after (-5s, clock).hasExpired());

    const auto never = Deadline::after (std::chrono::hours (24 * 365 * 100), clock);
    EXPECT_FALSE (never.hasExpired());
    EXPECT_EQ (never.leftForSystemWait(), INT_MAX);
}

} // namespace vx40::test
