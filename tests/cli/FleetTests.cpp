// vx40ctl on several devices at once, run as a program against simulated
// devices: one line per device as each ends, the exit status of the whole,
// one JSON object per device, one file per device, the job log.

#include "Eventually.h"
#include "FleetFixture.h"
#include "Mp3Fixtures.h"

#include <jobs/JobLog.h>

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <sstream>
#include <thread>

#include <sys/stat.h>

namespace vx40::test
{

namespace fs = std::filesystem;
using sim::Fault;

using namespace vx40::test::fleet;

namespace
{
    // The order matters: index i stands for port i + 1, and the tests find the faulty device by
    // its index.
    const std::vector<std::string> fourUnits = { "VX40_AT_PORT_1", "VX40_AT_PORT_2", "VX40_AT_PORT_3", "VX40_AT_PORT_4" };

    /** The lines a terminal shows at the end of `output`: the little of
        VT100 that vx40ctl's progress uses (CR, LF, cursor up and down, erase
        line, delete line), enough to see what stays on the screen. */
    std::vector<std::string> screenAfter (const std::string& output)
    {
        // Starts with one row, so that there is a row under the cursor before any output.
        std::vector<std::string> rows (1);
        std::size_t row = 0, column = 0;

        // Adds rows as the cursor gets to them. The reference it returns holds only until rows is
        // next resized or erased from, so it is fetched anew for each character.
        const auto rowAt = [&rows] (std::size_t r) -> std::string& { if (r >= rows.size()) rows.resize (r + 1); return rows[r]; };

        for (std::size_t i = 0; i < output.size(); ++i)
        {
            const auto c = output[i];

            // CR moves the cursor and erases nothing: "100%", CR and "ab" leave "ab0%". A progress
            // line that is not cleared therefore stays visible to the checks.
            if (c == '\r')      { column = 0; continue; }
            // LF moves down and keeps the column; going back to column 0 takes a CR of its own.
            // "a", LF and "b" give the rows "a" and " b".
            if (c == '\n')      { ++row; rowAt (row); continue; }

            if (c == '\x1b' && i + 1 < output.size() && output[i + 1] == '[')
            {
                auto end = i + 2;
                while (end < output.size() && std::isdigit (static_cast<unsigned char> (output[end])))
                    ++end;
                // A sequence cut off by the end of the output has no final letter to act on, so
                // reading ends here.
                if (end >= output.size())
                    break;

                // A missing number counts as 1: ESC [ A goes up one row, ESC [ 3 A goes up three.
                const auto n = end > i + 2 ? std::stoul (output.substr (i + 2, end - i - 2)) : 1ul;

                switch (output[end])
                {
                    // Stops at the top row. The row is unsigned, so a plain subtraction would wrap
                    // round to a huge index.
                    case 'A': row = n > row ? 0 : row - n; break;
                    case 'B': row += n; rowAt (row); break;
                    case 'K': rowAt (row).clear(); break;   // only ever the whole line (2K)
                    case 'M':
                        // Makes sure that the rows to delete, and one after them, exist. With row
                        // 2 and n 1 there are at least four rows; row 2 goes, row 3 moves up into
                        // its place, and both the erase range and the cursor stay valid.
                        rowAt (row + n);
                        rows.erase (rows.begin() + static_cast<long> (row), rows.begin() + static_cast<long> (row + n));
                        break;
                    // Records the failure and reads on, so that the rest of the screen can still
                    // be compared.
                    default: ADD_FAILURE() << "an escape sequence the progress does not use: " << output.substr (i, end - i + 1);
                }

                // Leaves i on the final letter; the step of the loop then goes past it.
                i = end;
                continue;
            }

            auto& line = rowAt (row);
            // Fills the gap with spaces when the cursor stands past the end of the row, as it can
            // after a line was erased. Each byte takes one column, and long lines do not wrap.
            if (line.size() <= column)
                line.resize (column + 1, ' ');
            line[column++] = c;
        }

        std::vector<std::string> shown;
        for (auto& line : rows)
        {
            // Spaces at the end cannot be seen on a screen, so they must not make two equal lines
            // differ.
            while (! line.empty() && line.back() == ' ')
                line.pop_back();
            shown.push_back (line);
        }
        // Drops empty rows at the bottom only. An empty row between others stays and counts in the
        // size the caller checks.
        while (! shown.empty() && shown.back().empty())
            shown.pop_back();
        return shown;
    }
}

TEST (VX40CtlFleet, AGongGoesToEveryDeviceAtOnceAndAFaultyOneFailsAlone)
{
    Fleet fleet (fourUnits);
    const auto gong = mp3TestData (6010, 9);
    writeFileContents (fleet.work / "door.mp3", gong);
    for (std::size_t i = 0; i < 4; ++i)
        fleet.device (i).putFile ("gong.mp3", "old");
    // Index 2 is VX40_AT_PORT_3, the one name the summary has to give as failed.
    fleet.device (2).simulator.setFault (Fault::openError);

    const auto r = fleet.run ({ "write-gong", "--all", "--json", "door.mp3" });

    EXPECT_EQ (r.exitStatus, 1) << "one device failed; the others are still done\n" << r.err;

    // One line each on standard error, as each ended, and the sum of them last.
    auto lines = linesOf (r.err);
    // Four devices and the summary. This has to stop the test, because the lines are taken by
    // index from here on.
    ASSERT_EQ (lines.size(), 5u) << r.err;
    EXPECT_EQ (lines.back(), "3 of 4 succeeded; failed: VX40_AT_PORT_3");
    lines.pop_back();
    // The devices may end in any order. Sorted, line i belongs to fourUnits[i], since the names
    // differ first in their digit; the summary is taken off before, as its "3" would sort ahead of
    // them.
    std::sort (lines.begin(), lines.end());
    for (std::size_t i = 0; i < 4; ++i)
    {
        // The expected text ends at the opening bracket because the time after it differs from run
        // to run; the " s)" that closes it is checked separately.
        const auto expected = fourUnits[i] + (i == 2 ? ": ERROR: couldn't open gong file: the device refused to open gong.mp3 (it answered ERROR) ("
                                                   : ": Gong file written (");
        EXPECT_EQ (lines[i].rfind (expected, 0), 0u) << lines[i];
        EXPECT_EQ (lines[i].substr (lines[i].size() - 3), " s)") << lines[i];
    }

    // The good devices hold exactly the file; the one that refused kept its own.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ (fleet.device (i).file ("gong.mp3"), i == 2 ? std::string ("old") : gong) << fourUnits[i];

    // One JSON object per device, each naming it; the log has a line for each.
    const auto objects = jsonLines (r.out);
    const auto logged = fleet.logLines();
    ASSERT_EQ (objects.size(), 4u) << r.out;
    ASSERT_EQ (logged.size(), 4u);

    // The printed objects are found by port and the log lines by identity. A printed object has
    // both, so it leads from a link to the log line of the same device.
    std::map<std::string, juce::var> byPort, logByIdentity;
    for (const auto& o : objects)
        byPort[field (o, "port")] = o;
    for (const auto& l : logged)
        logByIdentity[field (l, "portIdentity")] = l;

    for (std::size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (fourUnits[i]);
        const auto port = fleet.link (fourUnits[i]);
        // Stops before the lookup below, where operator[] would add an empty object for a missing
        // port and make every later check fail with no clear reason.
        ASSERT_EQ (byPort.count (port), 1u);
        const auto& o = byPort[port];
        const bool good = i != 2;

        EXPECT_EQ (field (o, "displayName"), "VX40 AT PORT " + std::to_string (i + 1) + " (virtual)");
        EXPECT_EQ (field (o, "job"), "write-gong");
        EXPECT_EQ (field (o, "deviceFile"), "gong.mp3");
        EXPECT_EQ (field (o, "outcome"), good ? "succeeded" : "openFailed");
        EXPECT_EQ (field (o, "status"), good ? "Gong file written" : "ERROR: couldn't open gong file: the device refused to open gong.mp3 (it answered ERROR)");
        // The faulty device refused the open, so none of the gong counts as sent to it.
        EXPECT_EQ (static_cast<juce::int64> (o["bytes"]), good ? static_cast<juce::int64> (gong.size()) : 0);
        EXPECT_GT (static_cast<double> (o["seconds"]), 0.0);

        ASSERT_EQ (logByIdentity.count (field (o, "identity")), 1u);
        const auto& l = logByIdentity[field (o, "identity")];
        EXPECT_EQ (field (l, "portName"), field (o, "displayName"));
        EXPECT_EQ (field (l, "job"), "write-gong");
        // The file was given as "door.mp3", but the log holds its full path in the working
        // directory of the child.
        EXPECT_EQ (field (l, "localFile"), (fleet.work / "door.mp3").string());
        EXPECT_EQ (field (l, "outcome"), field (o, "outcome"));
        EXPECT_EQ (field (l, "status"), field (o, "status"));
        // A time that cannot be parsed comes back as zero, so a value above zero shows that the
        // text is a valid ISO 8601 time.
        EXPECT_TRUE (juce::Time::fromISO8601 (l["time"].toString()).toMilliseconds() > 0) << field (l, "time");
    }

    for (auto& device : fleet.devices)
        EXPECT_TRUE (eventually ([&] { return device.simulator.openFileCount() == 0; }, deviceWaitLimit));
}

TEST (VX40CtlFleet, ListsFromSeveralDevicesGoOneFilePerDeviceIntoTheFolder)
{
    Fleet fleet ({ "VX40_AT_PORT_1", "VX40_AT_PORT_2", "VX40_AT_PORT_3" });
    // Each device gets a text of its own, so a list saved under the wrong device shows. The mixed
    // line ends, CR LF and then LF, show whether the bytes are saved unchanged.
    for (std::size_t i = 0; i < 3; ++i)
        fleet.device (i).putFile ("phone_numbers.txt", "+49 30 " + std::to_string (1000 + i) + "\r\n# unit " + std::to_string (i) + "\n");
    // The device in the middle fails, so the one after it shows that the run goes on.
    fleet.device (1).simulator.setFault (Fault::readError);

    // Display names and a link path are mixed on purpose: both have to lead to the port. With -o
    // the lists leave standard output free for --json.
    const auto r = fleet.run ({ "read-list", "--port", "VX40 AT PORT 1 (virtual)", "--port", fleet.link ("VX40_AT_PORT_2"),
                                "--port", "VX40 AT PORT 3 (virtual)", "-o", "lists", "--json" });

    EXPECT_EQ (r.exitStatus, 1) << r.err;

    const auto objects = jsonLines (r.out);
    ASSERT_EQ (objects.size(), 3u) << r.out;

    for (std::size_t i = 0; i < 3; ++i)
    {
        const auto& o = objects[i];   // in the order the ports were given
        SCOPED_TRACE (field (o, "port"));
        EXPECT_EQ (field (o, "port"), fleet.link (fleet.linkNames[i]));

        if (i == 1)
        {
            EXPECT_EQ (field (o, "status"), "ERROR: couldn't read file");
            // A failed read names no output file, which agrees with the count of files in the
            // folder at the end.
            EXPECT_EQ (field (o, "output"), "");
            continue;
        }

        EXPECT_EQ (field (o, "status"), "Ready");
        const auto output = field (o, "output");
        EXPECT_EQ (fs::path (output).parent_path(), fleet.work / "lists");
        EXPECT_NE (output.find (fleet.linkNames[i]), std::string::npos) << "named after the port's identity: " << output;
        EXPECT_EQ (fileContents (output), fleet.device (i).file ("phone_numbers.txt"));
    }

    // Counts what is in the folder: three devices less the failed one. A partly written file left
    // behind would make it three.
    EXPECT_EQ (std::distance (fs::directory_iterator (fleet.work / "lists"), fs::directory_iterator()), 2)
        << "no file for the device that failed";
}

TEST (VX40CtlFleet, VerifyReadsTheGongBackAndTellsADeviceThatStoredOtherBytes)
{
    Fleet fleet ({ "VX40_AT_PORT_1", "VX40_AT_PORT_2" });
    const auto gong = mp3TestData (3010, 4);
    writeFileContents (fleet.work / "door.mp3", gong);
    fleet.device (1).simulator.setFault (Fault::storesOtherBytes);

    // One run per device, so that each has its own exit status and its message stands alone,
    // without port name or summary.
    for (const std::size_t unit : { 0u, 1u })
    {
        const auto r = fleet.run ({ "write-gong", "--verify", "--second", "--port", fleet.link (fleet.linkNames[unit]), "door.mp3" });

        EXPECT_EQ (r.exitStatus, unit == 0 ? 0 : 1);
        EXPECT_EQ (r.err, unit == 0 ? "Gong file written and checked\n"
                                    : "ERROR: the device holds a different gong than was written\n");
        // With --second the gong goes by the name gongR.mp3, and the read back has to open that
        // same file.
        EXPECT_TRUE (fleet.device (unit).received ("AT+FSOPEN=gongR.mp3,2")) << "read back";

        // Written and read back, the file is logged once, whatever the check found.
        const auto logged = fleet.logLines();
        // Both runs write to the log of one fleet: one line after the first, two after the second,
        // so the last line is the one of this run.
        ASSERT_EQ (logged.size(), unit + 1);
        EXPECT_EQ (field (logged.back(), "outcome"), unit == 0 ? "succeeded" : "verifyFailed");
        // The size of the gong once, not doubled by the read back, and in full even when the check
        // fails.
        EXPECT_EQ (static_cast<juce::int64> (logged.back()["bytes"]), static_cast<juce::int64> (gong.size()));
    }
}

TEST (VX40CtlFleet, WrongChoicesOfDevicesAreRefusedBeforeAnyDeviceHearsAnything)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> units;
        // A function, because a link path is known only once the fleet of the case has been made.
        std::function<std::vector<std::string> (const Fleet&)> arguments;
        int exitStatus;
        // Part of what standard error has to hold, not the whole of it.
        std::string errorHolds;
        std::size_t jsonObjects = 0;   // with --json: the refusal, once per device it was for
    };

    // Status 2 goes with a wrong choice of options or ports, 1 with a folder that cannot be there
    // because its parent list.txt is a file. The first case also fixes the order of the ports
    // seen: GPS comes first though MODEM_DATA was linked first.
    const Case cases[] = {
        { "--all without an AT PORT", { "MODEM_DATA", "GPS" },
          [] (const Fleet&) { return std::vector<std::string> { "write-list", "--all", "list.txt" }; },
          2, "no port whose name holds \"AT PORT\"; ports seen:\n  GPS (virtual)\t" },

        { "several lists on standard output", fourUnits,
          [] (const Fleet&) { return std::vector<std::string> { "read-list", "--all" }; },
          2, "several lists cannot share standard output" },

        { "--json and the list on standard output", { "VX40_AT_PORT" },
          [] (const Fleet&) { return std::vector<std::string> { "read-list", "--json" }; },
          2, "--json takes standard output", 1 },

        { "a file where the folder should be", fourUnits,
          [] (const Fleet&) { return std::vector<std::string> { "save-gong", "--all", "-o", "list.txt/gongs" }; },
          1, "/list.txt/gongs does not exist\n" },

        { "--all and --port", fourUnits,
          [] (const Fleet& f) { return std::vector<std::string> { "write-list", "--all", "--port", f.link (f.linkNames[0]), "list.txt" }; },
          2, "--all and --port do not go together" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new fleet per case starts with an empty log and with devices that have heard nothing,
        // which the last two checks rely on.
        Fleet fleet (c.units);
        // Written for each case, so that a missing list cannot be the cause of a refusal; in the
        // fourth case it is also the file in the way of the folder.
        writeFileContents (fleet.work / "list.txt", "+49 30 1\n");

        const auto r = fleet.run (c.arguments (fleet));

        EXPECT_EQ (r.exitStatus, c.exitStatus);
        EXPECT_NE (r.err.find (c.errorHolds), std::string::npos) << r.err;

        const auto objects = jsonLines (r.out);
        EXPECT_EQ (objects.size(), c.jsonObjects) << r.out;
        for (const auto& o : objects)
        {
            EXPECT_EQ (field (o, "outcome"), "invalidInput");
            // The refusal has to read the same in both places, so the status of the object is
            // looked for in standard error.
            EXPECT_NE (r.err.find (field (o, "status")), std::string::npos) << field (o, "status");
        }

        EXPECT_FALSE (fleet.anyDeviceHeardAnything());
        EXPECT_TRUE (fleet.logLines().empty()) << "no job ran";
    }
}

TEST (VX40CtlFleet, APortNamedTwiceIsTakenOnce)
{
    Fleet fleet ({ "VX40_AT_PORT" });
    writeFileContents (fleet.work / "list.txt", "+49 30 1\n");

    // By its link, its display name and the pseudo-terminal the link leads to.
    const auto r = fleet.run ({ "write-list", "--port", fleet.link ("VX40_AT_PORT"), "--port", "VX40 AT PORT (virtual)",
                                "--port", fleet.device (0).simulator.slavePath(), "list.txt" });

    EXPECT_EQ (r.exitStatus, 0) << r.err;
    // Compared whole: a port counted more than once would add port names and a summary.
    EXPECT_EQ (r.err, "File written\n") << "one device: its outcome alone";
    const auto commands = fleet.device (0).commands();
    // The message alone could hide a repeated write, so the device is asked: three names, one open
    // for the list.
    EXPECT_EQ (std::count (commands.begin(), commands.end(), "AT+FSOPEN=phone_numbers.txt,1"), 1);
}

TEST (VX40CtlFleet, InterruptStopsEveryDeviceAndEachClosesItsFile)
{
    Fleet fleet ({ "VX40_AT_PORT_1", "VX40_AT_PORT_2", "VX40_AT_PORT_3" });
    // Long enough to be interrupted: 60000 bytes at 11520 bytes a second take more than five
    // seconds.
    for (auto& device : fleet.devices)
        device.putFile ("gong.mp3", binaryTestData (60000));

    // Started without waiting for its end, so that the signal can be sent while it runs.
    ChildProcess child (VX40CTL_PROGRAM, fleet.setup ({ "save-gong", "--all", "-o", "gongs" }));
    // Waits until each device has been asked for data and so has its file open. A signal before
    // that could find a device with nothing to close.
    ASSERT_TRUE (eventually ([&]
    {
        return std::all_of (fleet.devices.begin(), fleet.devices.end(),
                            [] (const SimulatorOnPseudoTerminal& d) { return d.receivedAnyStartingWith ("AT+FSREAD="); });
    }, deviceWaitLimit));
    ::kill (child.id(), SIGINT);
    const auto r = child.wait();

    // An ordinary exit with status 1: the program handles the signal and reports, instead of dying
    // from it.
    EXPECT_EQ (r.exitStatus, 1);
    const auto lines = linesOf (r.err);
    // The notice, one line for each of the three devices, and the summary.
    ASSERT_EQ (lines.size(), 5u) << r.err;
    EXPECT_EQ (lines.front(), "Stopping: closing gong.mp3 on the device") << "said once, at once";
    EXPECT_NE (r.err.find ("Cancelled: gong file not read"), std::string::npos) << r.err;
    EXPECT_EQ (lines.back(), "0 of 3 succeeded; failed: VX40_AT_PORT_1, VX40_AT_PORT_2, VX40_AT_PORT_3");

    for (auto& device : fleet.devices)
    {
        // The close has to arrive as a command, and then the device has to act on it; the open
        // file count alone would not show who closed the file.
        EXPECT_TRUE (eventually ([&] { return device.receivedAnyStartingWith ("AT+FSCLOSE="); }, deviceWaitLimit));
        EXPECT_TRUE (eventually ([&] { return device.simulator.openFileCount() == 0; }, deviceWaitLimit));
    }

    // Either is right: no folder at all, or one without even a partly read gong in it.
    EXPECT_TRUE (! fs::exists (fleet.work / "gongs") || fs::is_empty (fleet.work / "gongs")) << "nothing saved from a stopped read";
}

TEST (VX40CtlFleet, AfterCtrlCNoProgressLineStaysAboveTheResultsOnATerminal)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> units;
        // The test compares the last of these with the last row of the screen.
        std::vector<std::string> lastLines;   // what the screen ends with, after the notice
    };

    const Case cases[] = {
        { "several devices", { "VX40_AT_PORT_1", "VX40_AT_PORT_2" },
          { "0 of 2 succeeded; failed: VX40_AT_PORT_1, VX40_AT_PORT_2" } },
        { "one device", { "VX40_AT_PORT" }, { "Cancelled: gong file not read" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fleet fleet (c.units);
        for (auto& device : fleet.devices)
            device.putFile ("gong.mp3", binaryTestData (60000));

        // Two devices need a folder, which the end slash asks for; one device gets a plain file
        // name.
        auto setup = fleet.setup ({ "save-gong", "--all", "-o", c.units.size() > 1 ? "gongs/" : "gong.mp3" });
        // Puts standard error on a terminal, since this test is about the progress lines drawn
        // there and moved with cursor sequences.
        setup.errorOnTerminal = true;
        setup.environment["TERM"] = "xterm";
        ChildProcess child (VX40CTL_PROGRAM, setup);

        // Stopped while the bars show, some way into the transfer.
        ASSERT_TRUE (eventually ([&] { return child.errorSoFar().find ("KB of") != std::string::npos; }, deviceWaitLimit))
            << child.errorSoFar();
        ::kill (child.id(), SIGINT);
        const auto r = child.wait();
        EXPECT_EQ (r.exitStatus, 1);

        // The captured text still holds each progress line ever drawn; played through the small
        // terminal, it leaves what a user would see at the end.
        const auto screen = screenAfter (r.err);
        std::string shown;
        for (const auto& line : screen)
            shown += line + "\n";

        // The percent sign tells a progress line from the notice, the outcomes and the summary,
        // none of which has one.
        for (const auto& line : screen)
            EXPECT_EQ (line.find ('%'), std::string::npos) << "a progress line stayed:\n" << shown;

        // Stops here if nothing is shown, because front and back need at least one row.
        ASSERT_FALSE (screen.empty());
        // Being the top row, the notice also shows that the progress rows drawn before it left no
        // empty rows behind.
        EXPECT_EQ (screen.front(), "Stopping: closing gong.mp3 on the device") << shown;
        EXPECT_EQ (std::count (screen.begin(), screen.end(), "Stopping: closing gong.mp3 on the device"), 1) << shown;
        EXPECT_EQ (screen.back(), c.lastLines.back()) << shown;
        // Two devices leave four rows: the notice, two outcomes and the summary. One device leaves
        // two, the notice and its outcome, so a stray empty row between them fails too.
        EXPECT_EQ (screen.size(), c.units.size() > 1 ? 1 + c.units.size() + 1 : 2u) << shown;

        // Waits for the closes before the fleet of this case, and its simulators with it, is
        // destroyed at the end of the loop body.
        for (auto& device : fleet.devices)
            EXPECT_TRUE (eventually ([&] { return device.simulator.openFileCount() == 0; }, deviceWaitLimit));
    }
}

} // namespace vx40::test
