// Port changes seen through the watcher's descriptor: links of the virtual-port
// directory coming and going (also when the directory is made after the
// watcher started), terminal nodes in /dev, and the rest of /dev ignored.

#include "serial/PortDiscovery.h"
#include "serial/PortWatcher.h"

#include "ScopedEnvironment.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <poll.h>
#include <unistd.h>

namespace vx40::test
{

namespace fs = std::filesystem;

namespace
{
    /** Waits for the descriptor (a hang guard, not a timing check) and takes what it has. */
    bool changeSeen (serial::PortWatcher& watcher)
    {
        pollfd p { watcher.changeDescriptor(), POLLIN, 0 };
        if (::poll (&p, 1, 5000) <= 0)
            return false;
        return watcher.takeChanges();
    }

    bool quiet (serial::PortWatcher& watcher)
    {
        pollfd p { watcher.changeDescriptor(), POLLIN, 0 };
        return ::poll (&p, 1, 200) == 0 || ! watcher.takeChanges();
    }
}

TEST (PortWatcher, SeesVirtualPortsComeAndGoEvenInADirectoryMadeLater)
{
    TemporaryDirectory runtime;
    const auto directory = runtime / "vx40-ports";

    // The folder given, as users run the program (the tests' switch names it
    // instead, see below).
    const ScopedEnvironment unswitched (serial::portsOnlyUnderVariable, std::nullopt);
    auto watcher = serial::watchPorts (directory.string(), {});
    ASSERT_NE (watcher, nullptr);
    ASSERT_GE (watcher->changeDescriptor(), 0);
    EXPECT_TRUE (quiet (*watcher)) << "nothing has changed yet";

    fs::create_directory (directory);
    EXPECT_TRUE (changeSeen (*watcher)) << "the directory appeared";

    fs::create_symlink ("/dev/pts/0", directory / "VX40_AT_PORT");
    EXPECT_TRUE (changeSeen (*watcher)) << "a link appeared";

    fs::remove (directory / "VX40_AT_PORT");
    EXPECT_TRUE (changeSeen (*watcher)) << "the link went";

    std::ofstream (runtime / "unrelated.txt") << "x";
    EXPECT_TRUE (quiet (*watcher)) << "beside the directory, nothing counts";
}

TEST (PortWatcher, CountsTerminalNodesInDevAndNothingElse)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to put files into /dev";

    const ScopedEnvironment unswitched (serial::portsOnlyUnderVariable, std::nullopt);
    auto watcher = serial::watchPorts ({}, {});
    ASSERT_NE (watcher, nullptr);
    watcher->takeChanges();

    const fs::path other = "/dev/vx40-watcher-test-disk";
    std::ofstream (other) << "x";
    EXPECT_TRUE (quiet (*watcher)) << "not a terminal";
    fs::remove (other);
    watcher->takeChanges();

    const fs::path port = "/dev/ttyVX40watchertest";
    fs::create_symlink ("/dev/pts/0", port);
    EXPECT_TRUE (changeSeen (*watcher));
    fs::remove (port);
    EXPECT_TRUE (changeSeen (*watcher));

    // Each came and went by name, in order, with the time it was seen; once.
    const auto events = watcher->takeEvents();
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].name, "ttyVX40watchertest");
    EXPECT_TRUE (events[0].appeared);
    EXPECT_EQ (events[1].name, "ttyVX40watchertest");
    EXPECT_FALSE (events[1].appeared);
    EXPECT_LE (events[0].at, events[1].at);
    EXPECT_TRUE (watcher->takeEvents().empty());
}

TEST (PortWatcher, TheTestsSwitchWatchesItsFolderAndNotDev)
{
    // With the switch, the watcher keeps to its folder, whatever it is given:
    // a terminal coming into /dev (a unit plugged in) is none of its business.
    TemporaryDirectory runtime;
    const auto own = runtime / "own-ports";
    fs::create_directory (own);
    const ScopedEnvironment switched (serial::portsOnlyUnderVariable, own.string());

    auto watcher = serial::watchPorts ((runtime / "given").string(), {});
    ASSERT_NE (watcher, nullptr);
    EXPECT_TRUE (quiet (*watcher)) << "nothing has changed yet";

    fs::create_directories (runtime / "given");
    fs::create_symlink ("/dev/pts/0", runtime / "given" / "VX40_AT_PORT");
    EXPECT_TRUE (quiet (*watcher)) << "the folder it was given does not count";

    fs::create_symlink ("/dev/pts/0", own / "VX40_AT_PORT");
    EXPECT_TRUE (changeSeen (*watcher)) << "a link appeared in the switch's folder";

    if (::geteuid() == 0)
    {
        const fs::path port = "/dev/ttyVX40watcherswitchtest";
        fs::create_symlink ("/dev/pts/0", port);
        const bool unseen = quiet (*watcher);
        fs::remove (port);
        EXPECT_TRUE (unseen) << "a terminal in /dev";
        EXPECT_TRUE (watcher->takeEvents().empty());
    }

    // Set but empty: nothing to watch at all.
    switched.set (std::string());
    EXPECT_EQ (serial::watchPorts ((runtime / "given").string(), {}), nullptr);
}

} // namespace vx40::test
