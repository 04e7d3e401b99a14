// vx40ctl history, run as a script runs it against a job log of the test's
// own (XDG_STATE_HOME): the last jobs oldest first, one readable line each,
// and the exit statuses.

#include "ChildProcess.h"
#include "PrivateStateHome.h"   // no test of this program reads or appends to the user's own log
#include "TemporaryDirectory.h"
#include "TestBytes.h"

#include <jobs/JobLog.h>

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vx40::test
{

namespace fs = std::filesystem;

namespace
{
    /** A job log line as the window and vx40ctl write it. */
    std::string logLine (const std::string& time, const std::string& port, const std::string& job,
                         const std::string& deviceFile, double seconds, const std::string& outcome,
                         const std::string& statusJson)
    {
        // The arguments go in between the quotes as they are, without escaping, so a caller has to
        // pass text that is already JSON: a line break in a status is written "\\n" in the C++
        // source, which puts a backslash and an n into the log.
        std::ostringstream line;
        line << "{\"time\": \"" << time << "\", \"portIdentity\": \"/dev/serial/by-id/x\", \"portName\": \"" << port
             << "\", \"job\": \"" << job << "\", \"deviceFile\": \"" << deviceFile
             << "\", \"localFile\": \"\", \"bytes\": 1234, \"seconds\": " << seconds << ", \"outcome\": \"" << outcome
             << "\", \"status\": \"" << statusJson << "\"}\n";
        return line.str();
    }

    // The number is both the second of the time stamp and the file name, so records sort by i and
    // a test can tell them apart. One digit is padded in the time only: 5 gives 10:00:05 and
    // list5.txt. Above 59 the time would no longer be valid.
    std::string numbered (int i)
    {
        return logLine ("2026-12-16T10:00:" + std::string (i < 10 ? "0" : "") + std::to_string (i) + ".000+01:00",
                        "VX40 AT PORT (ttyUSB0)", "read-list", "list" + std::to_string (i) + ".txt", 0.5,
                        "succeeded", "Ready");
    }

    // A log folder for one test. The member log is built from state, so state has to stay declared
    // before it.
    struct LogFolder
    {
        TemporaryDirectory state { "vx40-history" };
        fs::path log = state.path() / "vx40-configurator" / "jobs.log";

        // Makes the folder but not jobs.log itself, so that a test can also run against a missing
        // log.
        LogFolder()   { fs::create_directories (log.parent_path()); }

        void write (const fs::path& path, const std::string& text) const
        {
            // The stream is a temporary, closed at the end of this statement, so the whole text is
            // in the file before a child process reads it. An earlier file of that name is
            // replaced, not appended to.
            std::ofstream (path, std::ios::binary) << text;
        }

        // Puts "history" before the given arguments and points XDG_STATE_HOME at this folder,
        // which is how the child comes to read the log written here.
        ChildResult history (std::vector<std::string> arguments) const
        {
            ChildSetup setup;
            setup.arguments = { "history" };
            setup.arguments.insert (setup.arguments.end(), arguments.begin(), arguments.end());
            setup.environment["XDG_STATE_HOME"] = state.path().string();
            return runChild (VX40CTL_PROGRAM, setup);
        }
    };
}

TEST (VX40CtlHistory, PrintsTheLastJobsOldestFirstOneReadableLineEach)
{
    LogFolder folder;

    std::string rotated, current;
    // Records 0 to 14 go to the older file and 15 to 21 to the current one, so a count above the
    // current file's records has to cross from one to the other.
    for (int i = 0; i < 15; ++i)
        rotated += numbered (i);
    for (int i = 15; i < 22; ++i)
        current += numbered (i);

    current += "{\"time\": \"2026-12-16T10:00:2\n";   // a line cut off: left out
    // The ö is two bytes but one column. The name is 19 characters against 22 for the ttyUSB0 one,
    // so the expected output has five spaces after it: three to fill up and two between columns.
    // Padding counted in bytes would give four.
    current += logLine ("2026-12-16T17:02:11.250+01:00", "VX40 AT PORT (K\xc3\xb6ln)", "write-gong", "gongR.mp3",
                        12.3456, "succeeded", "Gong file written");
    current += logLine ("2026-12-16T17:03:00.000+01:00", "", "save-gong", "gong.mp3", 0.01, "portFailed",
                        "[ERROR]:Error opening serial port");
    // The offset differs from the other lines' on purpose: the expected time is still 17:04:00,
    // the clock time as logged, with fraction and offset dropped and nothing converted.
    current += logLine ("2026-12-16T17:04:00.000-03:30", "VX40 AT PORT (ttyUSB0)", "write-list", "phone_numbers.txt",
                        3, "transferFailed", "ERROR: couldn't write file\\nsecond line\\t\\u0007");

    folder.write (folder.log.string() + ".1", rotated);
    folder.write (folder.log, current);

    // The last four exactly: lined up, "-" for no port, a status on its one line
    // (its line break and BEL shown as escapes).
    const auto four = folder.history ({ "-n", "4" });
    EXPECT_EQ (four.exitStatus, 0) << four.err;
    EXPECT_EQ (four.err, "");
    // Columns are as wide as the widest cell among the printed lines, and the seconds are aligned
    // right with one decimal: 12.3456 becomes 12.3, 0.01 becomes 0.0 and 3 becomes 3.0. A tab in
    // the status stays a tab, unlike the line break and the BEL.
    EXPECT_EQ (four.out,
               "2026-12-16 10:00:21  VX40 AT PORT (ttyUSB0)  read-list   list21.txt          0.5 s  Ready\n"
               "2026-12-16 17:02:11  VX40 AT PORT (K\xc3\xb6ln)     write-gong  gongR.mp3          12.3 s  Gong file written\n"
               "2026-12-16 17:03:00  -                       save-gong   gong.mp3            0.0 s  [ERROR]:Error opening serial port\n"
               "2026-12-16 17:04:00  VX40 AT PORT (ttyUSB0)  write-list  phone_numbers.txt   3.0 s  "
               "ERROR: couldn't write file\\nsecond line\t\\x07\n");

    // Twenty without -n, reaching back into jobs.log.1.
    const auto twenty = folder.history ({});
    EXPECT_EQ (twenty.exitStatus, 0);
    const auto lines = linesOf (twenty.out);
    // There are 15 + 7 + 3 = 25 whole records, so the last twenty leave out 0 to 4 and begin with
    // list5. Index 16 is then 5 + 16 = 21, the last numbered one before the three written by hand.
    // This has to be an ASSERT, as lines[16] must exist.
    ASSERT_EQ (lines.size(), 20u) << twenty.out;
    EXPECT_NE (lines.front().find ("list5.txt"), std::string::npos) << lines.front();
    EXPECT_NE (lines[16].find ("list21.txt"), std::string::npos) << lines[16];

    // More than there are: all of them.
    const auto all = folder.history ({ "-n=1000" });
    // Also covers the spelling with an equals sign. The cut-off line is not among the 25.
    EXPECT_EQ (all.exitStatus, 0);
    EXPECT_EQ (linesOf (all.out).size(), 25u);
    EXPECT_NE (linesOf (all.out).front().find ("list0.txt"), std::string::npos);
}

TEST (VX40CtlHistory, AFailureShowsItsCauseAndWhatItNamesAfterItsStatus)
{
    LogFolder folder;

    const auto withCause = [] (std::string line, const std::string& members)
    {
        // Relies on logLine ending in exactly "}\n". The members have to bring their own leading
        // comma: "Ready"} with , "cause": null becomes "Ready", "cause": null}.
        line.insert (line.size() - 2, members);   // before the closing brace and the line break
        return line;
    };

    folder.write (folder.log,
                  withCause (logLine ("2026-12-16T10:00:01.000+01:00", "VX40 AT PORT (ttyUSB0)", "read-list", "phone_numbers.txt",
                                      0.5, "portFailed", "[ERROR]:Error opening serial port: in use by cutecom (process 4242)"),
                             ", \"cause\": \"busy\", \"holder\": {\"name\": \"cutecom\", \"pid\": 4242}")
                + withCause (logLine ("2026-12-16T10:00:02.000+01:00", "VX40 AT PORT (ttyUSB0)", "read-list", "phone_numbers.txt",
                                      0.5, "portFailed", "[ERROR]:Error opening serial port: no permission"),
                             ", \"cause\": \"permissionDenied\", \"group\": \"dialout\"")
                + withCause (numbered (3), ", \"cause\": null"));

    const auto r = folder.history ({});
    EXPECT_EQ (r.exitStatus, 0) << r.err;
    // The bracket names the cause and then the holder or the group, whichever the record has. A
    // null cause gets no bracket, so a success reads like a line without the member.
    EXPECT_EQ (r.out,
               "2026-12-16 10:00:01  VX40 AT PORT (ttyUSB0)  read-list  phone_numbers.txt  0.5 s  "
               "[ERROR]:Error opening serial port: in use by cutecom (process 4242)  [cause: busy; holder: cutecom (process 4242)]\n"
               "2026-12-16 10:00:02  VX40 AT PORT (ttyUSB0)  read-list  phone_numbers.txt  0.5 s  "
               "[ERROR]:Error opening serial port: no permission  [cause: permissionDenied; group: dialout]\n"
               "2026-12-16 10:00:03  VX40 AT PORT (ttyUSB0)  read-list  list3.txt          0.5 s  Ready\n");

    // --json gives the records, the cause with them: null for a success.
    const auto json = folder.history ({ "--json", "-n", "2" });
    EXPECT_NE (json.out.find ("\"cause\": \"permissionDenied\", \"group\": \"dialout\"}\n"), std::string::npos) << json.out;
    EXPECT_NE (json.out.find ("\"status\": \"Ready\", \"cause\": null}\n"), std::string::npos) << json.out;
}

TEST (VX40CtlHistory, NoLogPrintsNothingAndAWrongCountIsWrongUsage)
{
    LogFolder folder;

    const auto none = folder.history ({});
    EXPECT_EQ (none.exitStatus, 0);
    EXPECT_EQ (none.out, "");
    EXPECT_EQ (none.err, "");
    EXPECT_FALSE (fs::exists (folder.log)) << "reading makes no log";

    // With a record in the log, the empty standard output expected below shows that a wrong call
    // prints no jobs at all.
    folder.write (folder.log, numbered (1));

    struct Case { std::vector<std::string> arguments; std::string firstLine; };

    // A value after -n is taken as its value even when it starts with a dash, the whole of it has
    // to be a number, and one too large is refused rather than cut down. Giving -n twice is an
    // error even if both values are good.
    const Case cases[] = {
        { { "-n", "0" },            "vx40ctl: -n needs a number of jobs, 1 or more, not '0'" },
        { { "-n", "-3" },           "vx40ctl: -n needs a number of jobs, 1 or more, not '-3'" },
        { { "-n", "ten" },          "vx40ctl: -n needs a number of jobs, 1 or more, not 'ten'" },
        { { "-n", "5x" },           "vx40ctl: -n needs a number of jobs, 1 or more, not '5x'" },
        { { "-n", "99999999999" },  "vx40ctl: -n needs a number of jobs, 1 or more, not '99999999999'" },
        { { "-n" },                 "vx40ctl: -n needs a value" },
        { { "-n", "2", "-n", "3" }, "vx40ctl: -n given twice" },
        { { "--port", "x" },        "vx40ctl: --port does not go with history" },
        { { "stray" },              "vx40ctl: unexpected argument 'stray'" },
    };

    for (const auto& c : cases)
    {
        const auto r = folder.history (c.arguments);
        const auto name = ::testing::PrintToString (c.arguments);

        EXPECT_EQ (r.exitStatus, 2) << name;
        // Only the first line is compared. Without any line break find gives npos and substr the
        // whole text, so the check fails readably instead of throwing.
        EXPECT_EQ (r.err.substr (0, r.err.find ('\n')), c.firstLine) << name;
        EXPECT_NE (r.err.find ("Try 'vx40ctl history --help'."), std::string::npos) << name << r.err;
        EXPECT_EQ (r.out, "") << name;
    }

    // -n belongs to history alone.
    ChildSetup readList;
    // Started with runChild directly, because LogFolder::history would put "history" in front.
    readList.arguments = { "read-list", "-n", "3" };
    const auto r = runChild (VX40CTL_PROGRAM, readList);
    EXPECT_EQ (r.exitStatus, 2);
    EXPECT_EQ (r.err.substr (0, r.err.find ('\n')), "vx40ctl: -n does not go with read-list");

    const auto help = folder.history ({ "--help" });
    EXPECT_EQ (help.exitStatus, 0);
    // Searching backwards from position 0 can match only at the start, so this means "begins
    // with".
    EXPECT_EQ (help.out.rfind ("Usage: vx40ctl history [-n N]", 0), 0u) << help.out;
}

TEST (VX40CtlHistory, JsonPrintsTheLastRecordsAsTheLogHasThem)
{
    LogFolder folder;

    std::vector<std::string> lines;
    for (int i = 0; i < 6; ++i)
    {
        // Written by jobLogLine, the program's own function, so the output can be compared with it
        // byte for byte. The quotes in localFile and the ö in portName test that escaping and
        // UTF-8 come through unchanged.
        jobs::JobRecord record;
        record.time = "2026-12-16T10:00:0" + std::to_string (i) + ".000+01:00";
        record.portIdentity = "/dev/serial/by-id/usb-Orvek_VX40_004" + std::to_string (i) + "-if02-port0";
        record.portName = "VX40 AT PORT (K\xc3\xb6ln " + std::to_string (i) + ")";
        record.job = "write-gong";
        record.deviceFile = "gong.mp3";
        record.localFile = "/home/op/site \"" + std::to_string (i) + "\".mp3";
        record.bytes = 6010;
        // A value with a rounding tail: for i = 3 the sum is about 12.325, and the check below
        // wants it in that short form.
        record.seconds = 9.324999999999999 + i;
        // Record 4 is the failure, so it lies within the last three that are asked for first.
        record.outcome = i == 4 ? "openFailed" : "succeeded";
        record.status = i == 4 ? "ERROR: couldn't open gong file" : "Gong file written";
        lines.push_back (jobs::jobLogLine (record));
    }

    // The oldest two moved to jobs.log.1; a line cut off in between is left out.
    folder.write (folder.log.string() + ".1", lines[0] + lines[1]);
    folder.write (folder.log, lines[2] + "{\"time\": \"2026-12-16T10:0\n" + lines[3] + lines[4] + lines[5]);

    const auto three = folder.history ({ "--json", "-n", "3" });
    EXPECT_EQ (three.exitStatus, 0) << three.err;
    EXPECT_EQ (three.err, "");
    EXPECT_EQ (three.out, lines[3] + lines[4] + lines[5]);
    EXPECT_NE (three.out.find ("\"seconds\": 12.325, "), std::string::npos) << three.out;

    const auto all = folder.history ({ "--json" });
    EXPECT_EQ (all.exitStatus, 0);
    // Six records are fewer than the default of twenty, so all come out, those of jobs.log.1
    // first.
    EXPECT_EQ (all.out, lines[0] + lines[1] + lines[2] + lines[3] + lines[4] + lines[5]);

    for (const auto& line : linesOf (all.out))
    {
        juce::var parsed;
        EXPECT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (line.c_str()), parsed).wasOk() && parsed.isObject()) << line;
    }
}

} // namespace vx40::test
