// vx40ctl identify and unit show, run as a script runs them: against the
// device simulator for the unit's identity, and on bundles written by the
// program itself and spoilt afterwards.

#include "ChildProcess.h"
#include "Mp3Fixtures.h"
#include "SimulatorOnPseudoTerminal.h"
#include "TemporaryDirectory.h"
#include "TestBytes.h"

#include <audio/Mp3Check.h>
#include <jobs/UnitBundle.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx40::test
{

namespace
{
    // Runs the built program as a child and waits for it to end, so exit status, stdout and stderr
    // are complete when a test looks at them. The arguments are handed over as a list, without a
    // shell to quote for.
    ChildResult vx40ctl (std::vector<std::string> arguments)
    {
        ChildSetup setup;
        setup.arguments = std::move (arguments);
        return ChildProcess (VX40CTL_PROGRAM, setup).wait();
    }

    // Each wide character is narrowed to one char, which is right for ASCII only. That is enough
    // for the port names used here.
    std::string utf8 (const std::wstring& wide)   { return std::string (wide.begin(), wide.end()); }

    /** The members of each JSON line, as Python's strict json reads them:
        "key=value" with the value in JSON, one line per object. */
    std::string parsedJson (const std::string& jsonLines, const std::vector<std::string>& keys)
    {
        // The keys travel as one argument joined by commas and are split at the commas again in
        // the script, so a key must not contain one.
        std::string keyList;
        for (const auto& key : keys)
            keyList += (keyList.empty() ? "" : ",") + key;

        ChildSetup setup;
        // The script drops what follows the last line break, so each object must end its line with
        // one to be seen. parse_constant turns NaN and Infinity, which Python would otherwise
        // accept, into an error. Values are printed again by json.dumps, so the expected texts use
        // Python's spacing, as in {"maker": "Orvek", "model": null}.
        setup.arguments = { "-c", R"PY(
import json, sys
keys = sys.argv[1].split(",")
for line in sys.stdin.buffer.read().decode("utf-8").split("\n")[:-1]:
    value = json.loads(line, parse_constant=lambda c: sys.exit("not JSON: " + c))
    print(" ".join(k + "=" + json.dumps(value[k]) for k in keys))
)PY", keyList };
        setup.input = jsonLines;
        const auto parsed = ChildProcess ("/usr/bin/python3", setup).wait();
        // A line that isn't JSON or lacks a key makes Python exit with an error, and its message
        // is shown here. This is EXPECT because ASSERT can't be used in a function that returns a
        // value.
        EXPECT_EQ (parsed.exitStatus, 0) << parsed.err;
        return parsed.out;
    }
}

// The same simulator serves three runs, first answering, then refusing its identity, then
// answering again.
TEST (VX40CtlUnit, IdentifyPrintsWhatTheUnitTellsAndUnknownForWhatItDoesNot)
{
    SimulatorOnPseudoTerminal device;
    const auto port = utf8 (device.portName());

    const auto text = vx40ctl ({ "identify", "--port", port });
    EXPECT_EQ (text.exitStatus, 0) << text.err;
    EXPECT_EQ (text.out, "maker: Orvek\nmodel: VX40\nfirmware: 1.0.0-sim\nserialNumber: SIM00001\n");
    EXPECT_EQ (text.err, "Unit identified\n");
    // The whole log is compared, so identify asks these four questions once each, in this order,
    // and opens no file.
    EXPECT_EQ (device.commands(), (std::vector<std::string> { "AT+GMI", "AT+GMM", "AT+GMR", "AT+GSN" }));

    // A unit that answers each question with an error is still there and talking, so identify
    // succeeds with exit status 0 and gives null for the four values.
    device.simulator.setFault (sim::Fault::identityError);
    const auto json = vx40ctl ({ "identify", "--port", port, "--json" });
    EXPECT_EQ (json.exitStatus, 0) << json.err;
    EXPECT_EQ (parsedJson (json.out, { "port", "job", "outcome", "status", "maker", "model", "firmware", "serialNumber" }),
               "port=\"" + port + "\" job=\"identify\" outcome=\"succeeded\" status=\"Unit identified\" "
               "maker=null model=null firmware=null serialNumber=null\n");

    // With the fault gone the values are back, so each run asks the unit anew and the nulls of the
    // run before leave no trace.
    device.simulator.setFault (sim::Fault::none);
    const auto known = vx40ctl ({ "identify", "--port", port, "--json" });
    EXPECT_EQ (parsedJson (known.out, { "maker", "model", "firmware", "serialNumber" }),
               "maker=\"Orvek\" model=\"VX40\" firmware=\"1.0.0-sim\" serialNumber=\"SIM00001\"\n");
}

TEST (VX40CtlUnit, IdentifyOnASilentUnitAsksOnceAndFails)
{
    SimulatorOnPseudoTerminal device (0, sim::Fault::silent);
    const auto port = utf8 (device.portName());

    const auto silent = vx40ctl ({ "identify", "--port", port });
    EXPECT_EQ (silent.exitStatus, 1);
    EXPECT_EQ (silent.out, "");
    EXPECT_EQ (silent.err, "ERROR: couldn't identify the unit: no answer from the device on " + port + " (is it the VX40's port?)\n");
    // One question is in the log and not four: after the first goes unanswered the program gives
    // up, so a wrong port costs one wait only.
    EXPECT_EQ (device.commands(), std::vector<std::string> { "AT+GMI" });
}

TEST (VX40CtlUnit, UnitShowPrintsTheManifestAndEachFileOrWhyTheBundleIsRefused)
{
    TemporaryDirectory scratch ("vx40-unitshow");
    const auto path = (scratch / "unit.vx40unit").string();

    // Only maker and serial number are set. The model and firmware left empty must come out as
    // "unknown" in the text and as null in the JSON.
    jobs::UnitBundleContents contents;
    contents.reference.maker = "Orvek";
    contents.reference.serialNumber = "A0001234";
    const auto gong = mp3TestData (5000, 1);
    // The list is 28 bytes: three numbers of 8 characters and two line ends of 2. The last line
    // has no line end and still counts, hence "lines: 3" below.
    contents.files = { { "phone_numbers.txt", jobs::BundleFileKind::phoneList, "+49 30 1\r\n+49 30 2\r\n+49 30 3" },
                       { "gong.mp3", jobs::BundleFileKind::gong, gong } };
    contents.absent = { "gongR.mp3" };
    // Written through the library and not by a command, so that the time and the program's version
    // are fixed and the output can be compared whole.
    ASSERT_TRUE (jobs::writeUnitBundle (jobs::LocalPath { path }, contents, "2027-01-01T13:26:40.000+01:00", "0.8.0").succeeded());

    // The expected duration and format are worked out from the same bytes by the library's own
    // check, so they follow the test data if its length is changed. A gong that doesn't decode
    // would have no duration to compare, so that is asserted first.
    const auto facts = audio::checkMp3Bytes (gong);
    ASSERT_TRUE (facts.decodes);
    char seconds[16];
    std::snprintf (seconds, sizeof seconds, "%.1f s", facts.seconds);

    const auto shown = vx40ctl ({ "unit", "show", path });
    EXPECT_EQ (shown.exitStatus, 0) << shown.err;
    EXPECT_EQ (shown.out,
               "format: 1\n"
               "made: 2027-01-01T13:26:40.000+01:00\n"
               "programVersion: 0.8.0\n"
               "made from a unit, for an unknown model\n"
               "reference unit:\n"
               "  maker: Orvek\n  model: unknown\n  firmware: unknown\n  serialNumber: A0001234\n"
               "files:\n"
               "  phone_numbers.txt (phoneList): 28 bytes, SHA-256 " + jobs::sha256Hex (contents.files[0].bytes) + "\n"
               "    lines: 3\n"
               "  gong.mp3 (gong): 5000 bytes, SHA-256 " + jobs::sha256Hex (gong) + "\n"
               "    duration: " + seconds + "\n"
               "    format: " + audio::mp3FormatLine (facts) + "\n"
               "  gongR.mp3: absent\n");

    const auto json = vx40ctl ({ "unit", "show", "--json", path });
    EXPECT_EQ (json.exitStatus, 0) << json.err;
    // Python keeps the members of an object in the order it read them, so this also fixes the
    // order inside "reference".
    EXPECT_EQ (parsedJson (json.out, { "format", "made", "reference", "absent" }),
               "format=1 made=\"2027-01-01T13:26:40.000+01:00\" reference={\"maker\": \"Orvek\", \"model\": null, "
               "\"firmware\": null, \"serialNumber\": \"A0001234\"} absent=[\"gongR.mp3\"]\n");
    EXPECT_NE (json.out.find ("\"lines\": 3"), std::string::npos) << json.out;

    // One byte of the gong changed (it is stored, so its bytes are in the file as they are).
    auto bytes = fileContents (path);
    // Finds the gong inside the bundle by 64 bytes from its offset 2000. Were they not found, the
    // position would be npos and the change below would hit the wrong place, so the test stops
    // there.
    const auto at = bytes.find (gong.substr (2000, 64));
    ASSERT_NE (at, std::string::npos);
    // XOR with 0x20 flips one bit, so the byte is sure to change whatever it was. The gong stays
    // 5000 bytes long, which leaves its contents as the only thing to refuse.
    bytes[at + 10] = static_cast<char> (bytes[at + 10] ^ 0x20);
    writeFileContents (path, bytes);

    const auto refused = vx40ctl ({ "unit", "show", path });
    EXPECT_EQ (refused.exitStatus, 1);
    // Nothing of the manifest is printed before the refusal, so a script never gets half a
    // description of a spoilt bundle.
    EXPECT_EQ (refused.out, "");
    EXPECT_EQ (refused.err, "ERROR: gong.mp3 is not the file the manifest names (its SHA-256 differs) [checksumMismatch]\n");

    const auto refusedJson = vx40ctl ({ "unit", "show", "--json", path });
    EXPECT_EQ (refusedJson.exitStatus, 1);
    // The word in brackets at the end of the text message is the value of "problem" here, so both
    // forms name the same cause.
    EXPECT_EQ (parsedJson (refusedJson.out, { "problem" }), "problem=\"checksumMismatch\"\n");

    const auto notThere = vx40ctl ({ "unit", "show", (scratch / "none.vx40unit").string() });
    EXPECT_EQ (notThere.exitStatus, 1);
    EXPECT_EQ (notThere.err.rfind ("ERROR: couldn't read the bundle ", 0), 0u) << notThere.err;
}

TEST (VX40CtlUnit, UnitNeedsOneOfItsCommands)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::string message;
    };

    // Each case is refused on its arguments alone, so the files "a" and "b" and the port "x"
    // needn't exist. For --retry, 101 and -1 lie just outside the range of 0 to 100, and "x" is no
    // number.
    const std::vector<Case> cases = {
        { { "unit" }, "vx40ctl: unit needs a command: show, save, apply, make or check\n" },
        { { "unit", "--json" }, "vx40ctl: unit needs a command: show, save, apply, make or check\n" },
        { { "unit", "frob" }, "vx40ctl: unknown command 'unit frob'\n" },
        { { "unit", "show" }, "vx40ctl: unit show needs a file\n" },
        { { "unit", "show", "a", "b" }, "vx40ctl: unexpected argument 'b'\n" },
        { { "unit", "show", "--port", "x", "a" }, "vx40ctl: --port does not go with unit show\n" },
        { { "identify", "extra" }, "vx40ctl: unexpected argument 'extra'\n" },
        { { "unit", "apply", "a", "--retry", "x" }, "vx40ctl: --retry needs a number of tries again, 0 to 100, not 'x'\n" },
        { { "unit", "apply", "a", "--retry", "101" }, "vx40ctl: --retry needs a number of tries again, 0 to 100, not '101'\n" },
        { { "unit", "apply", "a", "--retry=-1" }, "vx40ctl: --retry needs a number of tries again, 0 to 100, not '-1'\n" },
        { { "unit", "save", "-o", "a", "--retry", "2" }, "vx40ctl: --retry does not go with unit save\n" },
        { { "report" }, "vx40ctl: report needs -o FILE.csv or -o FILE.html\n" },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.message);
        const auto run = vx40ctl (testCase.arguments);
        // Wrong usage exits with 2, which a script can tell from the 1 of a command that ran and
        // failed.
        EXPECT_EQ (run.exitStatus, 2);
        // Only the beginning of stderr is compared, so further text may follow the message. substr
        // from 0 gives a shorter output as it is, without throwing.
        EXPECT_EQ (run.err.substr (0, testCase.message.size()), testCase.message);
    }

    // Help that was asked for is no error: it goes to stdout and the status is 0.
    const auto help = vx40ctl ({ "unit", "show", "--help" });
    EXPECT_EQ (help.exitStatus, 0);
    EXPECT_EQ (help.out.rfind ("Usage: vx40ctl unit show [--json] FILE\n", 0), 0u) << help.out;
}

} // namespace vx40::test
