#pragma once

// The fit-out report: which unit got which files, when, checked or not, for
// a building's owner. One row per unit, told apart by the serial number it
// gave (by its port's identity when it gave none), with its latest unit job
// (an apply or a check) from the job log, for one bundle or all of them and
// a span of time. It is written as CSV for spreadsheets or as one
// self-contained HTML page that prints on A4.
//
// The log is outside input: its names and statuses may hold anything a port,
// a file name or a device said. Both forms escape every character that could
// mean something to their reader (markup, quotes, control characters, a
// spreadsheet's formula start), so a row is always text and nothing in it runs.

#include <jobs/FileValues.h>
#include <jobs/WriteResult.h>
#include <jobs/JobLog.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vx40::jobs
{

/** A point in time given as ISO 8601: a date ("2027-01-03") or a date and a
    time ("2027-01-03T14:30", with seconds, fractions and a zone "Z" or
    "+01:00" optional; a space may stand for the "T"). Without a zone it is
    local time. In milliseconds since 1970 (UTC); nothing when it is not such
    a text. `endOfDate`: a date alone names the end of that day (for an upper
    bound: "--until 2027-01-03" takes that whole day in). */
std::optional<int64_t> isoTimeMilliseconds (const std::string& text, bool endOfDate = false);

struct ReportFilter
{
    std::string bundlePath;              // only the jobs with this bundle (absolute); empty: every bundle
    std::string bundleSha256;            // the same bundle by its bytes, wherever it lay; empty when not read
    std::optional<int64_t> since;        // jobs that ended at or after this (isoTimeMilliseconds)
    std::optional<int64_t> until;        // ... and before this
};

/** One unit in the report. */
struct ReportRow
{
    std::string unit;                    // its serial number, or its port's identity
    bool bySerialNumber = true;          // false: the unit gave no serial number
    JobRecord latest;                    // its latest apply or check in the span
    bool holds = false;                  // the job ended with every file of the bundle on the unit
    bool checked = false;                // ... each read back (or compared) and found the same
};

struct FitOutReport
{
    std::vector<ReportRow> rows;         // by unit
    std::string bundleName;              // the bundle's file name; empty when the rows' bundles differ
    std::string summary;                 // "28 of 30 units hold site-a.vx40unit, checked"
    std::string span;                    // "all jobs", "2027-01-01 to 2027-01-03", ...
};

/** Whether a record is a unit job the report takes (an apply or a check, not a save). */
bool isReportedJob (const JobRecord& record);

/** The report of `records` (oldest first, as JobLog::last gives them). `span`
    is the span as given, for the page's heading. */
FitOutReport fitOutReport (const std::vector<JobRecord>& records, const ReportFilter& filter, const std::string& span);

/** The report as CSV (RFC 4180, UTF-8, CRLF): the summary in the first row,
    then the columns' names, then a row per unit. */
std::string fitOutReportCsv (const FitOutReport& report);

/** The report as one HTML page with its style inside: no script, no font
    or image from elsewhere; failed units marked in words as well as colour. */
std::string fitOutReportHtml (const FitOutReport& report, const std::string& madeAt);

/** A row's outcome in words: "holds the bundle, checked", "holds the bundle,
    not read back", "does not hold the bundle" (a dry run, a check that found
    a file that differs), or "FAILED: " and the job's status. */
std::string reportOutcomeWords (const ReportRow& row);

/** The fate of `deviceFile` in the row's job, and the SHA-256 logged with it; empty when not there. */
const LoggedFile* reportedFile (const ReportRow& row, const std::string& deviceFile);

/** visibleText of `utf8` (control characters and bytes that are not UTF-8
    as visible escapes), and each mark that turns the direction of the text
    after it as "\u" and its four hex digits: no cell breaks a line, and
    none shows as another. */
std::string reportVisibleText (const std::string& utf8);

enum class ReportForm { csv, html };

/** The form a report file's name asks for (".csv", ".html" or ".htm", in any case), or nothing. */
std::optional<ReportForm> reportFormOf (const std::string& utf8Path);

/** A filter for the bundle at `utf8Path` (absolute): by that path, and by the
    SHA-256 of its bytes when it can be read, so that the same bundle moved or
    copied elsewhere is still known. */
ReportFilter bundleFilter (const std::string& utf8Path);

struct WrittenReport
{
    FitOutReport report;
    WriteResult file = WriteResult::written();   // failed: "couldn't write the report ...: why"
};

/** Reads the whole log (jobs.log.1 and jobs.log), makes the report and writes
    it to `path` (absolute; replaced whole) in the form its name asks for. */
WrittenReport writeFitOutReport (const LocalPath& path, const ReportFilter& filter, const std::string& span,
                                 const JobLog& log = JobLog());

/** The device files a report has columns for, in the bundle's order. */
const std::vector<std::string>& reportedDeviceFiles();

} // namespace vx40::jobs
