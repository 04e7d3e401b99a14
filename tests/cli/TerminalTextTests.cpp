// What vx40ctl prints for a person when the text it shows comes from outside
// and holds what a terminal obeys: ESC sequences that clear the screen or
// retitle the window, BEL, a bare CR that sends the cursor back over the line,
// a line break that forges a line, a byte that is not UTF-8. Each is shown as
// a visible escape, in whichever front-end line it reaches; the data on
// standard output, --json and the job log keep the text as it came.

#include "ChildProcess.h"
#include "Mp3Fixtures.h"
#include "SimulatorOnPseudoTerminal.h"
#include "TemporaryDirectory.h"
#include "TestBytes.h"

#include <jobs/UnitBundle.h>
#include <jobs/VisibleText.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vx40::test
{

namespace
{
    namespace fs = std::filesystem;

    // What a terminal obeys; the LF is missing only where a line can't carry it.
    const std::string hostile = "\x1b[2J\x1b]0;owned\x07\rX\n\xff";
    const std::string hostileShown = "\\x1b[2J\\x1b]0;owned\\x07\\rX\\n\\xff";

    // A device answer is a line: the same without its LF.
    const std::string hostileAnswer = "\x1b[2J\x1b]0;owned\x07\rX\xff";
    const std::string hostileAnswerShown = "\\x1b[2J\\x1b]0;owned\\x07\\rX\\xff";

    // A port is a file: its name can hold anything but '/' and NUL, and is
    // opened as typed only when it is UTF-8.
    const std::string hostilePortName = "p\x1b[2J\x07\r\nq";
    const std::string hostilePortNameShown = "p\\x1b[2J\\x07\\r\\nq";

    struct Bench
    {
        Bench()
        {
            fs::create_directories (runtime);
            fs::create_directories (state);

            SimulatedIdentity identity;
            identity.model = "VX40";
            identity.firmware = hostileAnswer;
            identity.serialNumber = "S" + hostileAnswer;
            odd = std::make_unique<SimulatorOnPseudoTerminal> (0, sim::Fault::none, identity);
            odd->putFile ("phone_numbers.txt", "+49 30 1" + hostileAnswer + "\r\n");

            silent = std::make_unique<SimulatorOnPseudoTerminal> (0, sim::Fault::silent);
            fs::create_symlink (silent->simulator.slavePath(), silentPort);

            jobs::UnitBundleContents contents;
            contents.reference.maker = "Orvek";
            contents.reference.model = "VX40";
            contents.reference.serialNumber = "A\r\nfiles: evil" + hostile;
            contents.files = { { "phone_numbers.txt", jobs::BundleFileKind::phoneList, "+49 30 1\r\n" },
                               { "gong.mp3", jobs::BundleFileKind::gong, mp3TestData (3000, 1) } };
            EXPECT_TRUE (jobs::writeUnitBundle (jobs::LocalPath { bundle }, contents, "2027-01-01T13:26:40.000+01:00", "0.8.0").succeeded());
        }

        ChildResult run (std::vector<std::string> arguments) const
        {
            ChildSetup setup;
            setup.arguments = std::move (arguments);
            setup.environment["XDG_RUNTIME_DIR"] = runtime.string();
            setup.environment["XDG_STATE_HOME"] = state.string();
            setup.workingDirectory = scratch.path().string();
            return ChildProcess (VX40CTL_PROGRAM, setup).wait();
        }

        std::string oddPort() const   { return odd->simulator.linkPath(); }

        TemporaryDirectory scratch { "vx40-terminal-text" };
        const fs::path runtime = scratch / "runtime";
        const fs::path state = scratch / "state";
        const std::string silentPort = (scratch / hostilePortName).string();
        const std::string bundle = (scratch / "site.vx40unit").string();
        const std::string missingPath = (scratch / ("list" + hostile + ".txt")).string();
        std::unique_ptr<SimulatorOnPseudoTerminal> odd, silent;
    };

    /** True when the terminal would show `text` as it stands: every line of
        it is its own visible form. */
    bool showsAsItStands (const std::string& text)
    {
        for (const auto& line : linesOf (text))
            if (jobs::visibleText (line) != line)
                return false;

        return true;
    }

    /** `path` as a line shows it: the bench's paths lie under a folder of plain characters. */
    std::string shown (const std::string& path)   { return jobs::visibleText (path); }
}

TEST (VX40CtlTerminalText, WhatComesFromOutsideIsShownEscapedInEveryLineForAPerson)
{
    Bench bench;

    struct Case
    {
        const char* what;
        std::vector<std::string> arguments;
        bool onStandardOutput;   // else on standard error
        std::string line;        // a whole line the stream holds
    };

    const std::vector<Case> cases {
        { "identify: a unit's answers", { "identify", "--port", bench.oddPort() }, true,
          "firmware: " + hostileAnswerShown },
        { "identify: a unit's answers", { "identify", "--port", bench.oddPort() }, true,
          "serialNumber: S" + hostileAnswerShown },
        { "identify: a port name in the status", { "identify", "--port", bench.silentPort }, false,
          "ERROR: couldn't identify the unit: no answer from the device on " + shown (bench.silentPort)
              + " (is it the VX40's port?)" },
        { "several devices: a port name in a device's line", { "identify", "--port", bench.silentPort, "--port", bench.oddPort() }, false,
          hostilePortNameShown + ": ERROR: couldn't identify the unit: no answer from the device on " + shown (bench.silentPort)
              + " (is it the VX40's port?)" },
        { "several devices: a port name in the summary", { "read-list", "-o", "lists/", "--port", bench.oddPort(), "--port", bench.silentPort },
          false, "1 of 2 succeeded; failed: " + hostilePortNameShown },
        // (The manifest is JSON: its writer gave the byte that is not UTF-8 as U+FFFD.)
        { "unit show: a bundle's field", { "unit", "show", bench.bundle }, true,
          "  serialNumber: A\\r\\nfiles: evil\\x1b[2J\\x1b]0;owned\\x07\\rX\\n\xef\xbf\xbd" },
        { "unit apply: the unit: line", { "unit", "apply", bench.bundle, "--port", bench.oddPort(), "--dry-run" }, false,
          "  unit: maker Orvek, model VX40, firmware " + hostileAnswerShown + ", serialNumber S" + hostileAnswerShown },
        { "a path typed", { "write-list", bench.missingPath, "--port", bench.oddPort() }, false,
          "ERROR: couldn't read phone list file: " + shown (bench.missingPath) + " does not exist" },
        { "a bundle's path typed", { "unit", "show", bench.missingPath }, false,
          "ERROR: couldn't read the bundle " + shown (bench.missingPath) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto result = bench.run (c.arguments);

        EXPECT_TRUE (showsAsItStands (result.out)) << result.out;
        EXPECT_TRUE (showsAsItStands (result.err)) << result.err;

        const auto& stream = c.onStandardOutput ? result.out : result.err;
        const auto lines = linesOf (stream);
        const auto found = std::any_of (lines.begin(), lines.end(), [&c] (const std::string& line)
        {
            // The bundle's refusal goes on with why it could not be read.
            return line == c.line || (line.rfind (c.line + " ", 0) == 0 && c.line.rfind ("ERROR: couldn't read the bundle", 0) == 0);
        });
        EXPECT_TRUE (found) << "expected the line\n" << c.line << "\nin\n" << stream;
    }

    EXPECT_FALSE (bench.silent->commands().empty()) << "the port named by its odd name was opened as typed";
}

TEST (VX40CtlTerminalText, DataJsonAndTheLogKeepTheTextAsItCame)
{
    Bench bench;

    // A list read to standard output is data: byte for byte.
    const auto list = bench.run ({ "read-list", "--port", bench.oddPort() });
    EXPECT_EQ (list.exitStatus, 0) << list.err;
    EXPECT_EQ (list.out, "+49 30 1" + hostileAnswer + "\r\n");

    // --json: the raw text, escaped the JSON way (the byte that is not UTF-8
    // has no JSON form: U+FFFD).
    const auto json = bench.run ({ "identify", "--port", bench.oddPort(), "--json" });
    EXPECT_EQ (json.exitStatus, 0) << json.err;
    EXPECT_NE (json.out.find ("\"serialNumber\": \"S\\u001b[2J\\u001b]0;owned\\u0007\\rX\xef\xbf\xbd\""), std::string::npos) << json.out;

    const auto silent = bench.run ({ "identify", "--port", bench.silentPort, "--json" });
    EXPECT_EQ (silent.exitStatus, 1);
    EXPECT_NE (silent.out.find ("\"status\": \"ERROR: couldn't identify the unit: no answer from the device on "
                                + (bench.scratch / "p\\u001b[2J\\u0007\\r\\nq").string()),
               std::string::npos) << silent.out;

    // The log holds the same raw port name.
    EXPECT_EQ (bench.run ({ "read-list", "--port", bench.silentPort }).exitStatus, 1);
    const auto log = fileContents (bench.state / "vx40-configurator" / "jobs.log");
    EXPECT_NE (log.find ("p\\u001b[2J\\u0007\\r\\nq"), std::string::npos) << log;
    EXPECT_EQ (log.find ("\\\\x1b"), std::string::npos) << "the log holds no terminal escapes\n" << log;
}

} // namespace vx40::test
