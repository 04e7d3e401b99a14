// A USB serial port that brltty takes away right after it appears: noticed
// from the watcher's events (names with times) and a fixture process table.

#include "serial/ShortLivedPortNotice.h"

#include "ProcessTree.h"

#include <gtest/gtest.h>

namespace vx40::test
{

using namespace std::chrono_literals;
using serial::PortEvent;

namespace
{
    // A fixed zero point, so the gaps between events are exactly those written in the cases,
    // whatever the time of the run.
    const std::chrono::steady_clock::time_point start {};

    PortEvent came (const char* name, std::chrono::milliseconds at)   { return { name, true, start + at }; }
    PortEvent went (const char* name, std::chrono::milliseconds at)   { return { name, false, start + at }; }

    // The note is compared word for word, so a change to the notice's wording has to be made here
    // too.
    std::string takenBy (const char* port)
    {
        return std::string (port) + " went away right after it appeared: brltty (a Braille display service) "
                                    "takes USB serial adapters; remove it with: sudo apt remove brltty";
    }
}

TEST (ShortLivedPortNotice, APortBrlttyTakesRightAfterItAppearsIsNoticedOnce)
{
    struct Case
    {
        const char* what;
        // Each inner list goes into one take() call; an empty one is a call without events.
        std::vector<std::vector<PortEvent>> batches;   // as the watcher hands them over
        bool brlttyRuns;
        std::optional<std::string> note;               // after the last batch
    };

    // 2900 ms between coming and going still counts as right after, 3100 ms no longer does, so the
    // limit lies between the two. In the last case the second stay lasts 55000 ms (5000 to 60000),
    // and the short first stay must not be held against it.
    const Case cases[] =
    {
        { "gone half a second after, in one batch", { { came ("ttyUSB0", 0ms), went ("ttyUSB0", 500ms) } }, true, takenBy ("ttyUSB0") },
        { "gone in the next batch, before the list's refresh", { { came ("ttyACM1", 0ms) }, { went ("ttyACM1", 2900ms) } }, true, takenBy ("ttyACM1") },
        { "read in the same instant",        { { came ("ttyUSB0", 0ms), went ("ttyUSB0", 0ms) } },   true,  takenBy ("ttyUSB0") },
        { "brltty does not run",             { { came ("ttyUSB0", 0ms), went ("ttyUSB0", 500ms) } }, false, std::nullopt },
        { "unplugged after a while",         { { came ("ttyUSB0", 0ms) }, { went ("ttyUSB0", 3100ms) } }, true, std::nullopt },
        { "gone without being seen to come", { { went ("ttyUSB0", 500ms) } },                        true,  std::nullopt },
        { "not a USB serial port",           { { came ("ttyS4", 0ms), went ("ttyS4", 100ms) } },     true,  std::nullopt },
        { "another port came and stayed",    { { came ("ttyUSB0", 0ms), went ("ttyUSB1", 500ms) } }, true,  std::nullopt },
        { "already told",                    { { came ("ttyUSB0", 0ms), went ("ttyUSB0", 500ms) }, {} }, true, std::nullopt },
        { "came again and stayed",           { { came ("ttyUSB0", 0ms), went ("ttyUSB0", 500ms) },
                                               { came ("ttyUSB0", 5000ms) }, { went ("ttyUSB0", 60000ms) } }, true, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProcessTree processes;
        processes.process (1, "systemd");
        // The other name only adds a letter at the end, so a match on the beginning of the name
        // would fail the case without brltty.
        processes.process (612, c.brlttyRuns ? "brltty" : "brlttyd");

        serial::ShortLivedPortNotice notice (processes.table());
        std::optional<std::string> note;

        // One notice object takes all batches of a case, since a port may come in one call and go
        // in the next. Each result replaces the one before, so only what the last batch brings is
        // checked.
        for (const auto& batch : c.batches)
            note = notice.take (batch);

        EXPECT_EQ (note, c.note);
    }
}

} // namespace vx40::test
