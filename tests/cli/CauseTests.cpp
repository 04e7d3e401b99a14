// The cause beside every outcome, in the three places a script or a person
// finds it: the job's result, vx40ctl --json, and the job log. One table of
// failures of the port, of the device and of local files, each from the
// fixture that really fails so: a process that holds the port, no port at
// all, a file and a folder instead of a port, the simulator's faults, files
// that are missing, folders, unreadable, empty, no MP3, too large, and
// destinations that take no file.
//
// vx40ctl runs as a process, with a job log of its own (XDG_STATE_HOME), and
// what it prints and logs is read by Python's json, strictly: every line must
// be JSON whatever bytes a path holds.

#include <jobs/GongFromFile.h>
#include "ChildProcess.h"
#include "Mp3Fixtures.h"
#include "PrivateStateHome.h"
#include "PseudoTerminal.h"
#include "SimulatorOnPseudoTerminal.h"
#include "TemporaryDirectory.h"

#include <jobs/DeviceJobs.h>
#include <jobs/JobLog.h>
#include <jobs/LocalFiles.h>
#include <protocol/TransferLimits.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx40::test
{

namespace fs = std::filesystem;
using sim::Fault;
using namespace vx40::jobs;

namespace
{
    // Per JSON line: its cause ("<absent>" when the line has none), holder
    // and group, as JSON, and whether status is a string. Refuses what is
    // not strict JSON or not UTF-8.
    const char* const causeReader = R"PY(
import json, sys
def refuse(name):
    raise ValueError("not JSON: " + name)
text = sys.stdin.buffer.read().decode("utf-8", errors="strict")
for line in text.split("\n")[:-1]:
    value = json.loads(line, parse_constant=refuse)
    print(json.dumps([value.get("cause", "<absent>"), value.get("holder"), value.get("group"),
                      isinstance(value.get("status"), str)]))
)PY";

    /** What causeReader prints of each line of `jsonLines`; "not JSON" when Python refused them. */
    std::vector<std::string> causesIn (const std::string& jsonLines)
    {
        ChildSetup setup;
        setup.arguments = { "-c", causeReader };
        setup.input = jsonLines;
        const auto read = runChild ("/usr/bin/python3", setup);

        if (read.exitStatus != 0)
            return { "not JSON: " + read.err };

        std::vector<std::string> lines;
        std::istringstream in (read.out);
        for (std::string line; std::getline (in, line);)
            lines.push_back (line);
        return lines;
    }

    /** causeReader's line for a job that ended with `cause`. */
    std::string expectedLine (Cause cause, const std::optional<serial::ProcessRecord>& holder = {}, const std::string& group = {})
    {
        const std::string causeJson = cause == Cause::none ? "null" : "\"" + std::string (causeName (cause)) + "\"";
        const auto holderJson = holder.has_value()
            ? "{\"name\": \"" + holder->name + "\", \"pid\": " + std::to_string (holder->pid) + "}" : std::string ("null");
        const auto groupJson = group.empty() ? std::string ("null") : "\"" + group + "\"";
        return "[" + causeJson + ", " + holderJson + ", " + groupJson + ", true]";
    }

    bool runningAsRoot()   { return ::geteuid() == 0; }

    /** vx40ctl with a log of its own; as nobody when `unprivileged` (the test runs as root then). */
    struct CtlRun
    {
        ChildResult result;
        std::string log;   // the job log it wrote; empty when it wrote none
    };

    CtlRun runVx40ctl (std::vector<std::string> arguments, bool unprivileged)
    {
        TemporaryDirectory state ("vx40-cause-state");
        ::chmod (state.path().c_str(), 0777);   // nobody writes its log there too

        ChildSetup setup;
        setup.environment["XDG_STATE_HOME"] = state.path().string();
        setup.environment["XDG_RUNTIME_DIR"] = state.path().string();   // no virtual ports but the test's
        std::string program = VX40CTL_PROGRAM;

        if (unprivileged)
        {
            setup.arguments = { "--reuid=nobody", "--regid=nogroup", "--clear-groups", program };
            program = "/usr/bin/setpriv";
        }

        setup.arguments.insert (setup.arguments.end(), arguments.begin(), arguments.end());

        CtlRun run;
        run.result = runChild (program, setup);

        const auto log = state.path() / "vx40-configurator" / "jobs.log";
        if (fs::exists (log))
            run.log = fileContents (log);

        return run;
    }

    /** The log line the window writes for `result`: through the same record as vx40ctl's. */
    std::string windowLogLine (const JobResult& result, const std::string& job)
    {
        TemporaryDirectory state ("vx40-cause-window");
        const JobLog log ((state.path() / "jobs.log").string());

        JobRecord record;
        record.job = job;
        recordResult (record, result, 0.25);
        EXPECT_TRUE (log.append (record));
        return fileContents (state.path() / "jobs.log");
    }

    std::string lastLine (const std::string& text)
    {
        auto end = text.size();
        while (end > 0 && text[end - 1] == '\n')
            --end;
        const auto start = text.rfind ('\n', end == 0 ? 0 : end - 1);
        return text.substr (start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
    }
}

TEST (VX40CtlCauses, EveryFailureGivesItsCauseInTheResultTheJsonAndTheLog)
{
    TemporaryDirectory scratch ("vx40-causes");
    ::chmod (scratch.path().c_str(), 0755);   // nobody reads what it may there

    const auto at = [&] (const std::string& name) { return (scratch / name).string(); };

    // Local files, one for each thing that can be wrong with them.
    const auto gong = mp3TestData (7010, 3);
    writeFileContents (at ("gong.mp3"), gong);
    writeFileContents (at ("list.txt"), "+49 30 1234567\n");
    writeFileContents (at ("comments.txt"), "# nothing but a comment\n\n");
    writeFileContents (at ("empty.mp3"), "");
    writeFileContents (at ("sound.wav"), "RIFF\x24\x08\x01\x01WAVEfmt a sound, but no MP3");
    writeFileContents (at ("locked.txt"), "+49 30 1\n");
    ::chmod (at ("locked.txt").c_str(), 0);
    fs::create_directory (at ("folder.mp3"));
    std::ofstream (at ("big.mp3")).close();
    fs::resize_file (at ("big.mp3"), protocol::maxTransferBytes + 1);   // sparse: no disk space used
    const auto oddName = at ("odd \x01\x7f\xff\"\\ name.txt");          // a name no JSON may break on

    const std::string missingPort = "/dev/ttyUSB-vx40-nowhere";

    // Where a read's file goes: --json takes standard output, and nobody must
    // be able to save there too.
    const auto outputs = scratch / "out";
    fs::create_directory (outputs);
    ::chmod (outputs.c_str(), 0777);
    int outputCount = 0;

    // A port another program holds with the lock terminal programs take.
    PseudoTerminal heldPort;
    ChildSetup holding;
    holding.arguments = { "hold-lock", heldPort.slavePath };
    ChildProcess holder (PORT_TOOL_PROGRAM, holding);
    ASSERT_EQ (holder.firstOutputLine(), "holding");
    const serial::ProcessRecord portTool { static_cast<long> (holder.id()), "port_tool" };

    // A port only its group may use, for a user outside it.
    PseudoTerminal groupPort;
    const auto* dialout = ::getgrnam ("dialout");
    if (runningAsRoot() && dialout != nullptr)
    {
        ASSERT_EQ (::chown (groupPort.slavePath.c_str(), 0, dialout->gr_gid), 0);
        ASSERT_EQ (::chmod (groupPort.slavePath.c_str(), 0660), 0);
    }

    using Job = std::function<JobResult (const std::wstring& port)>;

    struct Case
    {
        const char* what;
        Fault fault;                            // of the simulated device, for the cases that reach it
        std::vector<std::string> arguments;     // vx40ctl's; "{device}" stands for the simulated device's port
        Cause cause;
        Job job;                                // the job in this process; none where only vx40ctl makes the result
        bool logged;                            // vx40ctl ran a job (a refusal before any port logs nothing)
        std::optional<serial::ProcessRecord> holder = {};
        std::string group = {};
        bool unprivileged = false;              // vx40ctl as nobody: what root may always do
        int exitStatus = 1;
    };

    const std::wstring held (heldPort.slavePath.begin(), heldPort.slavePath.end());

    const Case cases[] = {
        // The port.
        { "a port another program holds", Fault::none, { "read-list", "--port", heldPort.slavePath }, Cause::busy,
          [&] (const std::wstring&) { return readPhoneList (held, defaultPhoneListFile); }, true, portTool },
        { "no port of that name", Fault::none, { "read-list", "--port", missingPort }, Cause::notFound,
          [&] (const std::wstring&) { return readPhoneList (std::wstring (missingPort.begin(), missingPort.end()), defaultPhoneListFile); },
          true },
        { "a file instead of a port", Fault::none, { "read-list", "--port", at ("list.txt") }, Cause::notSerialPort,
          [&] (const std::wstring&) { const auto p = at ("list.txt"); return readPhoneList (std::wstring (p.begin(), p.end()), defaultPhoneListFile); },
          true },
        { "a folder instead of a port", Fault::none, { "read-list", "--port", scratch.path().string() }, Cause::notSerialPort,
          [&] (const std::wstring&) { const auto p = scratch.path().string(); return readPhoneList (std::wstring (p.begin(), p.end()), defaultPhoneListFile); },
          true },
        { "a port of a group the user is not in", Fault::none, { "read-list", "--port", groupPort.slavePath },
          Cause::permissionDenied, nullptr, true, std::nullopt, "dialout", true },

        // The device.
        { "a silent device", Fault::silent, { "read-list", "--port", "{device}" }, Cause::noAnswer,
          [] (const std::wstring& p) { return readPhoneList (p, defaultPhoneListFile); }, true },
        { "a device that says ERROR to the open", Fault::openError, { "read-list", "--port", "{device}" }, Cause::refused,
          [] (const std::wstring& p) { return readPhoneList (p, defaultPhoneListFile); }, true },
        { "a device that says ERROR after a gong's data", Fault::errorAfterData, { "write-gong", "--port", "{device}", at ("gong.mp3") },
          Cause::refused, [&] (const std::wstring& p) { return writeGongFromFile (p, GongSlot::first, at ("gong.mp3")); }, true },
        { "a line that goes mid-transfer", Fault::dropMidTransfer, { "write-list", "--port", "{device}", at ("list.txt") },
          Cause::cut, [] (const std::wstring& p) { return writePhoneList (p, defaultPhoneListFile, DeviceBytes { "+49 30 1234567\n" }); }, true },
        { "data that stops short", Fault::shortData, { "read-list", "--port", "{device}" }, Cause::cut,
          [] (const std::wstring& p) { return readPhoneList (p, defaultPhoneListFile); }, true },
        { "a list check that finds other bytes", Fault::storesOtherBytes, { "write-list", "--port", "{device}", at ("list.txt") },
          Cause::otherBytes, [] (const std::wstring& p) { return writePhoneList (p, defaultPhoneListFile, DeviceBytes { "+49 30 1234567\n" }); }, true },
        { "a gong check that finds other bytes", Fault::storesOtherBytes,
          { "write-gong", "--verify", "--port", "{device}", at ("gong.mp3") }, Cause::otherBytes,
          [&] (const std::wstring& p) { return writeGongFromFile (p, GongSlot::first, at ("gong.mp3"), {}, GongCheck::readBack); }, true },
        { "a handle too large for a number", Fault::hugeHandle, { "read-list", "--port", "{device}" }, Cause::badAnswer,
          [] (const std::wstring& p) { return readPhoneList (p, defaultPhoneListFile); }, true },

        // Local files: vx40ctl refuses them before any port is opened, and logs
        // no job; the window runs them as jobs and logs them.
        { "a missing list file", Fault::none, { "write-list", "--port", "{device}", at ("absent.txt") }, Cause::localMissing,
          [&] (const std::wstring&) { return loadLocalFile (at ("absent.txt"), LocalFileKind::phoneList); }, false },
        { "a missing list file whose name holds any byte", Fault::none, { "write-list", "--port", "{device}", oddName },
          Cause::localMissing, [&] (const std::wstring&) { return loadLocalFile (oddName, LocalFileKind::phoneList); }, false },
        { "a folder as the gong", Fault::none, { "write-gong", "--port", "{device}", at ("folder.mp3") }, Cause::localIsFolder,
          [&] (const std::wstring& p) { return writeGongFromFile (p, GongSlot::first, at ("folder.mp3")); }, false },
        { "a list file the user may not read", Fault::none, { "write-list", "--port", missingPort, at ("locked.txt") },
          Cause::localUnreadable, nullptr, false, std::nullopt, "", true },
        { "a list without a number", Fault::none, { "write-list", "--port", "{device}", at ("comments.txt") }, Cause::localEmpty,
          nullptr, false },
        { "an empty gong file", Fault::none, { "write-gong", "--port", "{device}", at ("empty.mp3") }, Cause::localEmpty,
          nullptr, false },
        { "a gong that is no MP3", Fault::none, { "write-gong", "--port", "{device}", at ("sound.wav") }, Cause::notMp3,
          nullptr, false },
        { "a gong over 64 MiB", Fault::none, { "write-gong", "--port", "{device}", at ("big.mp3") }, Cause::tooLarge,
          [&] (const std::wstring& p) { return writeGongFromFile (p, GongSlot::first, at ("big.mp3")); }, false },
        { "a destination whose folder takes no file", Fault::none, { "save-gong", "--port", "{device}", "/proc/vx40-gong.mp3" },
          Cause::destinationUnwritable, [] (const std::wstring& p) { return saveGong (p, GongSlot::first, "/proc/vx40-gong.mp3"); },
          false },
        { "a destination in a missing folder", Fault::none, { "read-list", "--port", "{device}", "-o", at ("gone/copy.txt") },
          Cause::folderMissing,
          [&] (const std::wstring&) { return saveLocalFile (LocalPath { at ("gone/copy.txt") }, DeviceBytes { "+49 30 1\n" }, LocalFileKind::phoneList); }, false },
        { "a device file name no command can carry", Fault::none, { "read-list", "--port", "{device}", "--file", "x,1" },
          Cause::invalidFileName, [] (const std::wstring& p) { return readPhoneList (p, "x,1"); }, false, std::nullopt, "", false, 2 },

        // And a success, whose cause is null.
        { "a list read", Fault::none, { "read-list", "--port", "{device}" }, Cause::none,
          [] (const std::wstring& p) { return readPhoneList (p, defaultPhoneListFile); }, true, std::nullopt, "", false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.unprivileged && (! runningAsRoot() || dialout == nullptr))
            continue;   // root passes every permission: only another user shows these

        // The job in this process, then vx40ctl, each on a device of its own
        // (a dropped line takes the simulator a while to come back).
        const auto expected = expectedLine (c.cause, c.holder, c.group);

        if (c.job != nullptr)
        {
            SimulatorOnPseudoTerminal device (0, c.fault);
            device.putFile ("phone_numbers.txt", "+49 30 7654321\r\n");
            device.putFile ("gong.mp3", binaryTestData (3000));

            const auto result = c.job (device.portName());

            EXPECT_STREQ (causeName (result.cause), causeName (c.cause)) << result.status;
            EXPECT_EQ (result.holder.has_value(), c.holder.has_value());
            if (result.holder.has_value() && c.holder.has_value())
            {
                EXPECT_EQ (result.holder->pid, c.holder->pid);
                EXPECT_EQ (result.holder->name, c.holder->name);
            }
            EXPECT_EQ (result.group, c.group);

            if (! c.logged)
            {
                EXPECT_EQ (causesIn (windowLogLine (result, c.arguments.front())), std::vector<std::string> { expected })
                    << "the window's log line";
            }
        }

        SimulatorOnPseudoTerminal device (0, c.fault);
        device.putFile ("phone_numbers.txt", "+49 30 7654321\r\n");
        device.putFile ("gong.mp3", binaryTestData (3000));

        auto arguments = c.arguments;
        arguments.push_back ("--json");

        if (arguments.front() == "read-list" && std::find (arguments.begin(), arguments.end(), "-o") == arguments.end())
            arguments.insert (arguments.end(), { "-o", (outputs / ("copy" + std::to_string (++outputCount) + ".txt")).string() });
        for (auto& a : arguments)
            if (a == "{device}")
                a = device.simulator.linkPath();

        const auto run = runVx40ctl (arguments, c.unprivileged);
        const auto& r = run.result;

        EXPECT_EQ (r.exitStatus, c.exitStatus) << r.err;
        EXPECT_EQ (causesIn (r.out), std::vector<std::string> { expected }) << r.out;

        // The readable status is the JSON's, on one line of standard error.
        EXPECT_NE (r.out.find ("\"status\": "), std::string::npos);
        EXPECT_FALSE (lastLine (r.err).empty());

        if (c.logged)
        {
            EXPECT_EQ (causesIn (run.log), std::vector<std::string> { expected }) << run.log;
        }
        else
        {
            EXPECT_EQ (run.log, "") << "a refused run logs no job";
        }
    }
}

} // namespace vx40::test
