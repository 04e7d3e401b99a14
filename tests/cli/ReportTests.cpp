// vx40ctl report on a job log that holds what a log may hold after years:
// lines cut short, lines of older versions, names with markup, quotes and
// control characters. The CSV and the HTML are read back by Python's csv and
// html.parser, as a spreadsheet and a browser would take them apart.

#include "ChildProcess.h"
#include "TemporaryDirectory.h"
#include "TestBytes.h"

#include <jobs/FitOutReport.h>

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace vx40::test
{

namespace
{
    namespace fs = std::filesystem;

    // Runs the real program against a log of its own. writeLog has to come before vx40ctl, and
    // both depend on the same folder below scratch.
    struct ReportBench
    {
        ChildResult vx40ctl (std::vector<std::string> arguments) const
        {
            ChildSetup s;
            s.arguments = std::move (arguments);
            // The program looks for its log below this folder, so the path has to fit the one
            // writeLog fills.
            s.environment["XDG_STATE_HOME"] = (scratch / "state").string();
            // Relative names such as "r.csv" end up in scratch, where the tests look for them.
            s.workingDirectory = scratch.path().string();
            return ChildProcess (VX40CTL_PROGRAM, s).wait();
        }

        void writeLog (const std::string& lines) const
        {
            fs::create_directories (scratch / "state" / "vx40-configurator");
            writeFileContents (scratch / "state" / "vx40-configurator" / "jobs.log", lines);
        }

        /** What Python's csv and html.parser make of the two reports. */
        juce::var parsedByPython (const std::string& csvPath, const std::string& htmlPath) const
        {
            ChildSetup s;
            s.arguments = { CHECK_REPORT_SCRIPT, csvPath, htmlPath };
            const auto checked = ChildProcess ("/usr/bin/python3", s).wait();
            // EXPECT is used here because ASSERT returns without a value and so does not compile
            // in a function that returns one.
            EXPECT_EQ (checked.exitStatus, 0) << checked.err;
            juce::var parsed;
            EXPECT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (checked.out.c_str()), parsed).wasOk()) << checked.out;
            return parsed;
        }

        TemporaryDirectory scratch { "vx40-report" };
    };

    std::string text (const juce::var& v)   { return v.toString().toStdString(); }

    const std::string bundle = "/srv/site-a.vx40unit";
    // Parentheses are needed: with braces this would be a string of two characters instead of 64
    // times 'a', the length of a SHA-256 in hex.
    const std::string shaA (64, 'a');

    // Arguments go into the JSON as they are, so callers do the escaping themselves. serialJson is
    // a complete JSON value, either a string with its quotes or null.
    std::string unitLine (const std::string& time, const std::string& serialJson, const std::string& portIdentity,
                          const std::string& portName, const std::string& status, const std::string& outcome = "succeeded",
                          const std::string& fate = "checked")
    {
        return "{\"time\": \"" + time + "\", \"portIdentity\": \"" + portIdentity + "\", \"portName\": \"" + portName
             + "\", \"job\": \"apply-unit\", \"deviceFile\": \"\", \"localFile\": \"" + bundle + "\", \"bytes\": 9000, "
               "\"seconds\": 9.1, \"outcome\": \"" + outcome + "\", \"status\": \"" + status + "\", \"cause\": null, "
               "\"unit\": {\"maker\": \"Orvek\", \"model\": \"VX40\", \"firmware\": \"2.1.7\", \"serialNumber\": " + serialJson + "}, "
               "\"files\": [{\"deviceFile\": \"phone_numbers.txt\", \"fate\": \"" + fate + "\", \"size\": 2048, \"sha256\": \"" + shaA + "\"}, "
               "{\"deviceFile\": \"gong.mp3\", \"fate\": \"" + fate + "\", \"size\": 2048, \"sha256\": \"" + shaA + "\"}], "
               "\"tries\": 1, \"bundleSha256\": \"" + shaA + "\"}\n";
    }
}

// One log goes through both report formats, and Python's parsers read the results back. The checks
// therefore compare what a reader sees in a cell, not how it was escaped.
TEST (VX40CtlReport, ALogWithBrokenLinesOldLinesAndHostileNamesGivesValidCsvAndHtmlWithEverythingEscaped)
{
    ReportBench bench;

    // Escaped twice: the compiler leaves \" in the log line, and the JSON reader turns that into a
    // plain quote.
    const std::string markupName = "VX40 \\\"AT\\\" PORT, <b>bold</b> & 'x'";
    const std::string hostileIdentity = "/dev/serial/by-id/usb-</td><script>alert(1)</script>\\u001b[31m\\u0007\\u202etxt";

    // Three of these lines describe units. The cut line, the stray bytes, the array, the record
    // with a number as its job and the blank line must be skipped without an error, which is why
    // the summary counts 3 units. The last line counts although its status ends in a byte that is
    // not valid UTF-8.
    bench.writeLog (
        // A unit whose name and status hold markup, quotes, a comma and a spreadsheet formula.
        unitLine ("2027-01-02T09:00:00.000+00:00", "\"A<1>\"", "usb-1", markupName, "=HYPERLINK(\\\"http://example.invalid\\\")")
        // A line cut short, bytes that are no text, JSON that is no record, a blank line.
        + "{\"time\": \"2027-01-02T10:00:00.000+00:00\", \"job\": \"apply-unit\", \"unit\": {\n"
        + "\xff\xfe\x01garbage\n" + "[1, 2]\n" + "{\"job\": 5, \"unit\": {}, \"localFile\": \"x\"}\n" + "\n"
        // An older version's line: no cause, no tries, no checksums.
        + "{\"time\": \"2027-01-02T11:00:00.000+00:00\", \"portIdentity\": \"usb-2\", \"portName\": \"ttyUSB2\", \"job\": \"apply-unit\", "
          "\"localFile\": \"" + bundle + "\", \"outcome\": \"succeeded\", \"status\": \"Unit applied\", "
          "\"unit\": {\"maker\": \"Orvek\", \"model\": \"VX40\", \"firmware\": null, \"serialNumber\": \"OLD-1\"}, "
          "\"files\": [{\"deviceFile\": \"gong.mp3\", \"fate\": \"checked\"}]}\n"
        // A unit without a serial number behind a port whose name holds markup and control characters.
        + unitLine ("2027-01-02T12:00:00.000+00:00", "null", hostileIdentity, "line\\r\\nbreak\\tdel\\u007f",
                    "ERROR: couldn't apply the unit: gong.mp3: cut \xff", "transferFailed", "incomplete"));

    const auto csvPath = (bench.scratch / "report.csv").string();
    const auto htmlPath = (bench.scratch / "report.html").string();

    for (const auto& path : { csvPath, htmlPath })
    {
        // The ending of the path selects the format, while the summary on the error stream is the
        // same for both.
        const auto made = bench.vx40ctl ({ "report", "--bundle", bundle, "-o", path });
        ASSERT_EQ (made.exitStatus, 0) << made.err;
        EXPECT_EQ (made.err, "2 of 3 units hold site-a.vx40unit, checked\nReport written to " + path + "\n");
    }

    const auto parsed = bench.parsedByPython (csvPath, htmlPath);
    EXPECT_EQ (juce::JSON::toString (parsed["problems"], true), "[]");
    EXPECT_EQ (text (parsed["summary"]), "2 of 3 units hold site-a.vx40unit, checked");

    // CSV: the summary, the names, a row per unit (the unit without a serial number sorted last).
    const auto* rows = parsed["csv"].getArray();
    ASSERT_NE (rows, nullptr);
    // Five rows are the summary, the column names and three units, so the units start at index 2.
    ASSERT_EQ (rows->size(), 5u) << juce::JSON::toString (parsed["csv"]);
    const auto names = (*rows)[1];
    // Finds columns by their heading, so the checks do not depend on column order. An unknown
    // heading records a failure and returns 0, which keeps the index valid.
    const auto column = [&names] (const std::string& name)
    {
        for (int i = 0; i < names.size(); ++i)
            if (text (names[i]) == name)
                return i;
        ADD_FAILURE() << "no column " << name;
        return 0;
    };

    const auto marked = (*rows)[2];
    EXPECT_EQ (text (marked[column ("unit")]), "A<1>");
    EXPECT_EQ (text (marked[column ("port")]), "VX40 \"AT\" PORT, <b>bold</b> & 'x'");
    // Spreadsheets take a cell that starts with an apostrophe as text, so the = after it is not
    // evaluated.
    EXPECT_EQ (text (marked[column ("status")]), "'=HYPERLINK(\"http://example.invalid\")");   // no formula
    EXPECT_EQ (text (marked[column ("gong.mp3 sha256")]), shaA);
    EXPECT_EQ (text (marked[column ("bundleSha256")]), shaA);
    EXPECT_EQ (text (marked[column ("tries")]), "1");

    const auto old = (*rows)[3];
    EXPECT_EQ (text (old[column ("unit")]), "OLD-1");
    EXPECT_EQ (text (old[column ("gong.mp3")]), "checked");
    // Fields the older line lacks become empty cells. The unit still counts as holding the bundle
    // because its file is marked "checked", which makes it the second of the 2 in the summary.
    EXPECT_EQ (text (old[column ("gong.mp3 sha256")]), "");
    EXPECT_EQ (text (old[column ("tries")]), "");

    const auto byPort = (*rows)[4];
    EXPECT_EQ (text (byPort[column ("identifiedBy")]), "portIdentity");
    // With no serial number the port identity stands in for the unit. The markup comes through
    // unchanged, while the escape, the bell and the text direction character are spelled out as
    // visible codes.
    EXPECT_EQ (text (byPort[column ("unit")]), "/dev/serial/by-id/usb-</td><script>alert(1)</script>\\x1b[31m\\x07\\u202etxt");
    EXPECT_EQ (text (byPort[column ("port")]), "line\\r\\nbreak\tdel\\x7f");
    EXPECT_EQ (text (byPort[column ("holds")]), "no");
    // rfind with position 0 tests only the start of the text. The comparison stops before the
    // invalid byte at the end of the status.
    EXPECT_EQ (text (byPort[column ("outcome")]).rfind ("FAILED: ERROR: couldn't apply the unit: gong.mp3: cut", 0), 0u);

    // No cell anywhere holds a control character but the tab, which only moves to the next column.
    for (const auto& row : *rows)
        for (int i = 0; i < row.size(); ++i)
            for (const auto c : text (row[i]))
                EXPECT_FALSE ((c >= 0 && c < 0x20 && c != '\t') || c == 0x7f) << text (row[i]);

    // HTML: one row per unit, its text as written, the failed one marked in words.
    const auto* cells = parsed["cells"].getArray();
    ASSERT_NE (cells, nullptr);
    ASSERT_EQ (cells->size(), 3u);
    EXPECT_EQ (text ((*cells)[0][0]).rfind ("A<1>\n", 0), 0u) << text ((*cells)[0][0]);
    EXPECT_EQ (text ((*cells)[0][2]), "VX40 \"AT\" PORT, <b>bold</b> & 'x'");
    // Same unit as the last CSV row, here with a second line saying that the name is a port
    // identity.
    EXPECT_EQ (text ((*cells)[2][0]).rfind ("/dev/serial/by-id/usb-</td><script>alert(1)</script>\\x1b[31m\\x07\\u202etxt\n"
                                            "(port identity: the unit gave no serial number)", 0), 0u) << text ((*cells)[2][0]);
    EXPECT_NE (text ((*cells)[2].getArray()->getLast()).find ("FAILED"), std::string::npos);
    EXPECT_NE (text ((*cells)[0].getArray()->getLast()).find ("holds the bundle, checked"), std::string::npos);
}

TEST (VX40CtlReport, WrongTimesAndFileEndingsAreWrongUsageAndTheSpanIsHeeded)
{
    ReportBench bench;
    bench.writeLog (unitLine ("2027-01-02T09:00:00.000+00:00", "\"SN1\"", "usb-1", "ttyUSB1", "Unit applied")
                  + unitLine ("2027-01-03T09:00:00.000+00:00", "\"SN2\"", "usb-2", "ttyUSB2", "Unit applied"));

    // The messages about times are given only up to the point that matters, as the loop compares
    // no more than their own length. 2027-02-30 is well formed but no day in the calendar, so the
    // check has to go beyond the pattern.
    const struct { std::vector<std::string> arguments; std::string message; } wrong[] = {
        { { "report", "-o", "r.pdf" }, "vx40ctl: report -o needs a file name ending in .csv or .html, not 'r.pdf'\n" },
        { { "report", "-o", "r.csv", "--since", "yesterday" }, "vx40ctl: --since needs a date or a date and time in ISO 8601" },
        { { "report", "-o", "r.csv", "--until", "2027-02-30" }, "vx40ctl: --until needs a date or a date and time in ISO 8601" },
        { { "report", "-o", "r.csv", "--port", "x" }, "vx40ctl: --port does not go with report\n" },
    };

    for (const auto& c : wrong)
    {
        SCOPED_TRACE (c.message);
        const auto run = bench.vx40ctl (c.arguments);
        EXPECT_EQ (run.exitStatus, 2);
        EXPECT_EQ (run.err.substr (0, c.message.size()), c.message);
        // Wrong usage has to be noticed before the output file is created.
        EXPECT_FALSE (fs::exists (bench.scratch / "r.csv"));
    }

    // The 3rd alone: --until a date takes that whole day in.
    const auto span = bench.vx40ctl ({ "report", "-o", "r.csv", "--since", "2027-01-03T00:00Z", "--until", "2027-01-04" });
    // The span starts on 3 January at midnight, so SN1, logged on 2 January at 09:00, falls out
    // and SN2, logged a day later, stays.
    ASSERT_EQ (span.exitStatus, 0) << span.err;
    const auto csv = fileContents (bench.scratch / "r.csv");
    EXPECT_EQ (csv.find ("SN1"), std::string::npos) << csv;
    EXPECT_NE (csv.find ("\"SN2\""), std::string::npos) << csv;
    // The summary is a quoted first row ending in CR LF. It repeats the times as they were typed
    // and uses the singular for one unit.
    EXPECT_EQ (csv.rfind ("\"1 of 1 unit holds site-a.vx40unit, checked (jobs from 2027-01-03T00:00Z to 2027-01-04)\"\r\n", 0), 0u) << csv;

    // The folder "no" does not exist, so writing fails. That is exit status 1, apart from the 2
    // for wrong usage.
    const auto nowhere = bench.vx40ctl ({ "report", "-o", (bench.scratch / "no" / "r.html").string() });
    EXPECT_EQ (nowhere.exitStatus, 1);
    EXPECT_EQ (nowhere.err.rfind ("ERROR: couldn't write the report ", 0), 0u) << nowhere.err;
}

} // namespace vx40::test
