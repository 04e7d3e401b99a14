// Why a port would not open, as the operator reads it: who holds it, which
// group may use it, that it is no serial port.
//
// Against pseudo-terminals held by another process (port_tool), run as nobody
// where the test runs as root (root passes TIOCEXCL and file permissions);
// and against fixture process tables for what a real one will not show on
// demand: hidden and vanishing processes, a ModemManager.

#include "serial/OpenFailureCause.h"
#include "serial/SerialPort.h"

#include "ChildProcess.h"
#include "ProcessTree.h"
#include "PseudoTerminal.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace vx40::test
{

namespace fs = std::filesystem;
using serial::ProcessRecord;
using serial::ProcessTable;

namespace
{
    const std::string portOpenFailed = "[ERROR]:Error opening serial port";
    const std::string modemManagerWayOut = "it takes ports that look like modems; the udev rule "
                                           "70-vx40-configurator.rules installed with this program keeps it "
                                           "away from the VX40 once the device is plugged in again";

    bool runningAsRoot()   { return ::geteuid() == 0; }

    /** port_tool as a process: as nobody when `unprivileged` and the test is root
        (a user who is not root already is unprivileged). */
    ChildProcess portTool (const std::vector<std::string>& arguments, bool unprivileged)
    {
        if (unprivileged && runningAsRoot())
        {
            std::vector<std::string> switched { "--reuid=nobody", "--regid=nogroup", "--clear-groups", PORT_TOOL_PROGRAM };
            switched.insert (switched.end(), arguments.begin(), arguments.end());
            return ChildProcess ("/usr/bin/setpriv", ChildSetup { switched });
        }

        return ChildProcess (PORT_TOOL_PROGRAM, ChildSetup { arguments });
    }

    /** The status text of opening `path`, tried by a process of its own. */
    std::string openedBy (const std::string& path, bool unprivileged)
    {
        auto opener = portTool ({ "open", path }, unprivileged);
        return opener.firstOutputLine();
    }

    std::string processText (const ProcessRecord& p)   { return p.name + " (process " + std::to_string (p.pid) + ")"; }

    /** The file as /proc/locks names it: its file system's device and its inode. */
    std::string lockedFileId (const std::string& path)
    {
        struct stat s {};
        EXPECT_EQ (::stat (path.c_str(), &s), 0);
        char id[64];
        std::snprintf (id, sizeof id, "%02x:%02x:%lu", major (s.st_dev), minor (s.st_dev), static_cast<unsigned long> (s.st_ino));
        return id;
    }

    /** A /proc/locks line for a lock on `path`, as the kernel writes it. */
    std::string lockLine (int index, const std::string& path, long pid, bool waiting = false)
    {
        return std::to_string (index) + ": " + (waiting ? "-> " : "") + "FLOCK  ADVISORY  WRITE "
             + std::to_string (pid) + " " + lockedFileId (path) + " 0 EOF\n";
    }

    long ptyIndexOf (const std::string& slavePath)   { return std::stol (slavePath.substr (std::string ("/dev/pts/").size())); }
}

//==============================================================================
TEST (PortFailureCause, ABusyPortNamesItsHolder)
{
    // The program's own lock, held by another process: /proc/locks names it
    // to anyone. TIOCEXCL, met by an unprivileged opener: its holder is found
    // among the processes that have the port open, when they are the
    // opener's own user's. Root's holder is hidden from nobody.
    struct Case { const char* what; const char* hold; bool holderUnprivileged; bool openerUnprivileged; bool named; };
    const Case cases[] =
    {
        { "the lock",                    "hold-lock",      false, false, true },
        { "the lock, opener nobody",     "hold-lock",      false, true,  true },
        { "TIOCEXCL, both nobody",       "hold-exclusive", true,  true,  true },
        { "TIOCEXCL, holder root",       "hold-exclusive", false, true,  false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (! c.named && ! runningAsRoot())
            continue;   // only root's processes are hidden from nobody

        PseudoTerminal pty;
        ASSERT_EQ (::chmod (pty.slavePath.c_str(), 0666), 0);   // nobody may open it

        auto holder = portTool ({ c.hold, pty.slavePath }, c.holderUnprivileged);
        ASSERT_EQ (holder.firstOutputLine(), "holding");

        const auto text = openedBy (pty.slavePath, c.openerUnprivileged);

        if (c.named)
            EXPECT_EQ (text, portOpenFailed + ": in use by port_tool (process " + std::to_string (holder.id()) + ")");
        else if (serial::findProcessNamed ("ModemManager").has_value())
            EXPECT_EQ (text.rfind (portOpenFailed + ": in use by another program; ModemManager (process ", 0), 0u) << text;
        else
            EXPECT_EQ (text, portOpenFailed + ": in use by another program");

        // A lock goes with its holder. (A pseudo-terminal stays exclusive while
        // its other side is open, so TIOCEXCL outlives port_tool here.)
        holder.stop();
        if (std::string (c.hold) == "hold-lock")
            EXPECT_EQ (openedBy (pty.slavePath, c.openerUnprivileged), "opened");
    }
}

TEST (PortFailureCause, APortTheUserMayNotUseNamesItsGroupAndTheFix)
{
    // The group is the device file's own, whatever it is; a group without a
    // name has no usermod command to give.
    if (! runningAsRoot())
        GTEST_SKIP() << "needs root to hand the port to a group and open it as nobody";

    const auto* dialout = ::getgrnam ("dialout");
    ASSERT_NE (dialout, nullptr) << "Debian has a dialout group";
    constexpr gid_t namelessGroup = 54321;
    ASSERT_EQ (::getgrgid (namelessGroup), nullptr);

    struct Case { const char* what; gid_t group; mode_t mode; std::string cause; };
    const Case cases[] =
    {
        { "dialout",        dialout->gr_gid, 0660, "no permission; the port belongs to group dialout: "
                                                   "sudo usermod -aG dialout $USER, then log in again" },
        { "nameless group", namelessGroup,   0660, "no permission; the port belongs to group 54321, "
                                                   "which has no name on this system" },
        { "owner only",     dialout->gr_gid, 0600, "no permission; the port is open to user root only" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PseudoTerminal pty;
        ASSERT_EQ (::chown (pty.slavePath.c_str(), 0, c.group), 0);
        ASSERT_EQ (::chmod (pty.slavePath.c_str(), c.mode), 0);

        EXPECT_EQ (openedBy (pty.slavePath, true), portOpenFailed + ": " + c.cause);
    }
}

TEST (PortFailureCause, APortGivenToTheUserAtTheSeatSaysSoAndStillNamesItsGroup)
{
    // udev's record of the port says whether the rule's "uaccess" tag applies;
    // denied then, this session is not the one at the seat (ssh, another user).
    if (! runningAsRoot())
        GTEST_SKIP() << "needs root to hand the port to a group";

    const auto* dialout = ::getgrnam ("dialout");
    ASSERT_NE (dialout, nullptr) << "Debian has a dialout group";

    PseudoTerminal pty;
    ASSERT_EQ (::chown (pty.slavePath.c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ (::chmod (pty.slavePath.c_str(), 0660), 0);

    struct stat device {};
    ASSERT_EQ (::stat (pty.slavePath.c_str(), &device), 0);

    TemporaryDirectory udevData { "vx40-udev" };
    const auto record = udevData / ("c" + std::to_string (major (device.st_rdev)) + ":" + std::to_string (minor (device.st_rdev)));

    struct Case { const char* what; const char* record; std::string cause; };
    const Case cases[] =
    {
        { "tagged uaccess",    "E:ID_MM_DEVICE_IGNORE=1\nG:uaccess\nG:systemd\nQ:uaccess\n",
          "no permission; the port is open to the user at this machine's own screen and keyboard, and to group dialout: "
          "sudo usermod -aG dialout $USER, then log in again" },
        { "other tags only",   "G:systemd\nE:TAGS=:systemd:uaccessx:\n",
          "no permission; the port belongs to group dialout: sudo usermod -aG dialout $USER, then log in again" },
        { "no record",         nullptr,
          "no permission; the port belongs to group dialout: sudo usermod -aG dialout $USER, then log in again" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::filesystem::remove (record);
        if (c.record != nullptr)
            std::ofstream (record) << c.record;

        serial::ProcessTable table;
        table.udevData = udevData.path().string();
        const auto details = serial::findOpenFailureDetails (pty.slavePath, serial::OpenFailure::permissionDenied, table);
        EXPECT_EQ (details.text, c.cause);
        EXPECT_EQ (details.group, "dialout");
    }
}

TEST (PortFailureCause, WhatIsNoSerialPortIsSaidToBeNone)
{
    TemporaryDirectory scratch { "vx40-serial" };
    const auto plainFile = scratch / "notaport";
    std::ofstream (plainFile) << "AT\r\n";

    for (const std::string path : { std::string ("/dev/null"), plainFile.string(), scratch.path().string() })
    {
        SCOPED_TRACE (path);
        EXPECT_EQ (openedBy (path, false), portOpenFailed + ": not a serial port");
    }
}

//==============================================================================
TEST (PortHolderSearch, FindsTheHolderAndNoOneElse)
{
    PseudoTerminal pty;   // the device: a real node, so that it has an inode to lock
    const auto device = pty.slavePath;
    const auto index = ptyIndexOf (device);
    TemporaryDirectory links { "vx40-links" };
    const auto viaLink = links / "VX40_AT_PORT";
    fs::create_symlink (device, viaLink);

    struct Case
    {
        const char* what;
        std::function<void (ProcessTree&)> build;
        std::optional<ProcessRecord> holder;
        std::string path = {};   // the device's own when empty
    };

    const Case cases[] =
    {
        { "a lock's owner",
          [&] (ProcessTree& t) { t.process (4242, "cutecom"); t.locks (lockLine (1, device, 4242)); },
          ProcessRecord { 4242, "cutecom" } },

        { "a lock's owner, the port named by a link",
          [&] (ProcessTree& t) { t.process (4242, "cutecom"); t.locks (lockLine (1, device, 4242)); },
          ProcessRecord { 4242, "cutecom" }, viaLink.string() },

        { "this process's lock and a waiter hold nothing; an opener does",
          [&] (ProcessTree& t)
          {
              t.process (ProcessTree::ownPid, "vx40ctl");
              t.process (77, "picocom");
              t.process (300, "minicom");
              t.openFile (300, 3, device);
              t.locks (lockLine (1, device, ProcessTree::ownPid) + lockLine (1, device, 77, true));
          },
          ProcessRecord { 300, "minicom" } },

        { "an opener, the port named by a link",
          [&] (ProcessTree& t) { t.process (300, "minicom"); t.openFile (300, 5, device); },
          ProcessRecord { 300, "minicom" }, viaLink.string() },

        { "this process's own descriptor",
          [&] (ProcessTree& t) { t.process (ProcessTree::ownPid, "vx40ctl"); t.openFile (ProcessTree::ownPid, 3, device); },
          std::nullopt },

        { "another user's process: its descriptors cannot be listed",
          [&] (ProcessTree& t) { t.process (500, "cutecom"); },
          std::nullopt },

        { "a process that ended mid-scan: its name is gone",
          [&] (ProcessTree& t) { t.process (600, nullptr); t.openFile (600, 3, device); },
          std::nullopt },

        { "a lock whose owner has ended",
          [&] (ProcessTree& t) { t.locks (lockLine (1, device, 700)); },
          std::nullopt },

        { "a lock on another file, garbled lines",
          [&] (ProcessTree& t)
          {
              t.process (4242, "cutecom");
              t.locks ("1: FLOCK  ADVISORY  WRITE 4242 00:00:1 0 EOF\n\n2:\n3: POSIX ADVISORY WRITE x y\n"
                       "4: OFDLCK ADVISORY WRITE -1 " + lockedFileId (device) + " 0 EOF\n");
          },
          std::nullopt },

        { "the device side of the pseudo-terminal holds the other end too",
          [&] (ProcessTree& t)
          {
              t.process (800, "vx40-device-sim");
              t.openFile (800, 3, device);
              t.openMaster (800, 4, index);
              t.process (801, "cutecom");
              t.openFile (801, 3, device);
              t.openMaster (801, 4, index + 1);   // another terminal's master
          },
          ProcessRecord { 801, "cutecom" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProcessTree tree;
        c.build (tree);

        const auto found = serial::findPortHolder (c.path.empty() ? device : c.path, tree.table());

        ASSERT_EQ (found.has_value(), c.holder.has_value());
        if (found.has_value())
            EXPECT_EQ (processText (*found), processText (*c.holder));
    }
}

TEST (PortHolderSearch, TheCauseOfABusyPortPointsToModemManagerWhenItMayBeTheHolder)
{
    PseudoTerminal pty;
    const auto device = pty.slavePath;

    struct Case { const char* what; std::function<void (ProcessTree&)> build; std::string cause; };
    const Case cases[] =
    {
        { "holder seen",
          [&] (ProcessTree& t) { t.process (4242, "cutecom"); t.process (812, "ModemManager"); t.openFile (4242, 3, device); },
          "in use by cutecom (process 4242)" },

        { "ModemManager holds it",
          [&] (ProcessTree& t) { t.process (812, "ModemManager"); t.locks (lockLine (1, device, 812)); },
          "in use by ModemManager (process 812); " + modemManagerWayOut },

        { "holder hidden, ModemManager runs",
          [&] (ProcessTree& t) { t.process (500, "cutecom"); t.process (812, "ModemManager"); },
          "in use by another program; ModemManager (process 812) runs and may be the one: " + modemManagerWayOut },

        { "holder hidden, no ModemManager",
          [&] (ProcessTree& t) { t.process (500, "ModemManagerX"); },
          "in use by another program" },

        { "no process table at all",
          [&] (ProcessTree& t) { fs::remove_all (t.root.path()); },
          "in use by another program" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProcessTree tree;
        c.build (tree);
        EXPECT_EQ (serial::findOpenFailureCause (device, serial::OpenFailure::busy, tree.table()), c.cause);
    }

    // The reasons whose own text says it all get nothing more.
    ProcessTree empty;
    for (const auto reason : { serial::OpenFailure::notFound, serial::OpenFailure::gone, serial::OpenFailure::other })
        EXPECT_EQ (serial::findOpenFailureCause (device, reason, empty.table()), "");
}

TEST (PortHolderSearch, APortThatVanishedBeforeItsPermissionsWereReadIsPlainNoPermission)
{
    EXPECT_EQ (serial::findOpenFailureCause ("/dev/vx40-no-such-port", serial::OpenFailure::permissionDenied), "no permission");
}

} // namespace vx40::test
