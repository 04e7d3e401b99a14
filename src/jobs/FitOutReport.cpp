/*
 * Turns the job log into one row per unit and a sentence counting how many hold a bundle.
 * writeFitOutReport takes the whole log, fitOutReport filters it and keeps the last matching
 * record of each unit, and the result is written as HTML or CSV. bundleFilter prepares the match
 * on a bundle, and isoTimeMilliseconds makes logged times comparable with the filter's bounds. A
 * row is judged by that last record alone, so records must arrive oldest first, and a later
 * failure hides an earlier success.
 */
#include "FitOutReport.h"

#include "DeviceJobs.h"
#include "UnitBundle.h"
#include "UnitJobs.h"
#include "VisibleText.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>

namespace vx40::jobs
{

namespace
{
    /** The digits at text[at, at + count) as a number, or -1. */
    int digitsAt (const std::string& text, std::size_t at, std::size_t count)
    {
        // Too short a text gives -1 here, so a caller that got a number back knows the text
        // reaches at least to at + count.
        if (at + count > text.size())
            return -1;

        int value = 0;
        for (std::size_t i = at; i < at + count; ++i)
        {
            if (text[i] < '0' || text[i] > '9')
                return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    }

    // The month is tested before it indexes the table. February stands there with 29 days and is
    // cut to 28 outside leap years: 2000 is one by the 400 rule, 1900 is not by the 100 rule.
    bool validDate (int year, int month, int day)
    {
        static const int days[] = { 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return year >= 1970 && month >= 1 && month <= 12 && day >= 1
            && day <= (month == 2 && ! leap ? 28 : days[month - 1]);
    }

    // Fates of a file that leave the bundle's bytes on the unit: written (and
    // read back), left as it was because it held them already (a write of
    // only what differs, or a check), or a device file the bundle does not hold.
    bool heldFate (const std::string& fate)
    {
        return fate == "checked" || fate == "written" || fate == "leftAsIs" || fate == "unchanged" || fate == "same";
    }

    // ... and those of them known by reading the unit back.
    bool checkedFate (const std::string& fate)
    {
        return fate == "checked" || fate == "leftAsIs" || fate == "unchanged" || fate == "same";
    }

    // Splits at either kind of slash, whichever platform wrote the path. A path without one is
    // returned whole.
    std::string fileNameOf (const std::string& path)
    {
        const auto slash = path.find_last_of ("/\\");
        return slash == std::string::npos ? path : path.substr (slash + 1);
    }

    std::string unitWords (std::size_t count, const char* one, const char* many)
    {
        return count == 1 ? one : many;
    }
}

// Milliseconds since the epoch, or nothing when any part is malformed. A text without a zone is
// taken as local time, one with a zone is converted from it. endOfDate matters only for a bare
// date: it gives the midnight after that day, which fits the exclusive upper bound in
// fitOutReport.
std::optional<int64_t> isoTimeMilliseconds (const std::string& text, bool endOfDate)
{
    // YYYY-MM-DD
    const auto year = digitsAt (text, 0, 4), month = digitsAt (text, 5, 2), day = digitsAt (text, 8, 2);

    // The digit checks come first: a day that was read proves ten characters, so indexes 4 and 7
    // exist.
    if (year < 0 || month < 0 || day < 0 || text[4] != '-' || text[7] != '-' || ! validDate (year, month, day))
        return std::nullopt;

    if (text.size() == 10)
    {
        // The next day's midnight, told by the calendar (mktime carries day 32 into the next month):
        // a day with a change of clock is not 24 hours long.
        return juce::Time (year, month - 1, endOfDate ? day + 1 : day, 0, 0, 0, 0, true).toMilliseconds();
    }

    // Thh:mm[:ss[.fff...]]
    if (text[10] != 'T' && text[10] != ' ')
        return std::nullopt;

    const auto hours = digitsAt (text, 11, 2), minutes = digitsAt (text, 14, 2);

    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || text.size() < 16 || text[13] != ':')
        return std::nullopt;

    std::size_t at = 16;
    int seconds = 0, milliseconds = 0;

    if (at < text.size() && text[at] == ':')
    {
        seconds = digitsAt (text, at + 1, 2);
        if (seconds < 0 || seconds > 59)
            return std::nullopt;
        at += 3;

        if (at < text.size() && (text[at] == '.' || text[at] == ','))
        {
            // Each digit weighs a tenth of the one before: ".25" gives 200 + 50 = 250 ms. After
            // three digits the scale is 0, so ".3456" gives 345, and further digits are accepted
            // but cut off, not rounded. A separator with no digit after it is refused.
            ++at;
            int scale = 100;
            const auto first = at;
            for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, scale /= 10)
                milliseconds += (text[at] - '0') * scale;
            if (at == first)
                return std::nullopt;
        }
    }

    if (at == text.size())
        return juce::Time (year, month - 1, day, hours, minutes, seconds, milliseconds, true).toMilliseconds();

    // The zone: Z, +hh:mm, +hhmm or +hh.
    int offsetMinutes = 0;

    if (text[at] == 'Z' && at + 1 == text.size())
    {
        offsetMinutes = 0;
    }
    else if (text[at] == '+' || text[at] == '-')
    {
        const auto sign = text[at] == '-' ? -1 : 1;
        const auto zoneHours = digitsAt (text, at + 1, 2);

        if (zoneHours < 0)
            return std::nullopt;

        // The two hour digits were found, so at + 3 is at most the text's length and substr cannot
        // throw. What is left must be empty, ":mm" or "mm"; any other shape becomes -1 and is
        // refused below.
        const auto rest = text.substr (at + 3);
        const auto zoneMinutes = rest.empty() ? 0 : rest[0] == ':' && rest.size() == 3 ? digitsAt (rest, 1, 2)
                                                 : rest.size() == 2 ? digitsAt (rest, 0, 2) : -1;

        if (zoneHours < 0 || zoneHours > 14 || zoneMinutes < 0 || zoneMinutes > 59)
            return std::nullopt;

        offsetMinutes = sign * (zoneHours * 60 + zoneMinutes);
    }
    else
    {
        return std::nullopt;
    }

    // The fields are read as UTC and the offset is then taken off: 12:00+02:00 has an offset of
    // 120 minutes and becomes 10:00 UTC, while 12:00-02:00 becomes 14:00.
    return juce::Time (year, month - 1, day, hours, minutes, seconds, milliseconds, false).toMilliseconds()
         - int64_t (offsetMinutes) * 60 * 1000;
}

// Built on the first call and kept, so the reference stays valid for the rest of the program.
const std::vector<std::string>& reportedDeviceFiles()
{
    static const std::vector<std::string> names { defaultPhoneListFile, gongDeviceFile (GongSlot::first),
                                                  gongDeviceFile (GongSlot::second) };
    return names;
}

// A job can succeed and its unit still not hold the bundle, when it logged no files or one with a
// fate that heldFate does not accept. That case is told apart from a job that failed, which shows
// its own status.
std::string reportOutcomeWords (const ReportRow& row)
{
    if (row.holds)
        return row.checked ? "holds the bundle, checked" : "holds the bundle, not read back";

    if (row.latest.outcome == outcomeName (Outcome::succeeded))
        return "does not hold the bundle";

    return "FAILED: " + row.latest.status;
}

// The first entry with that name, or null when the record has none. The pointer goes into the
// row's own list and lasts only as long as that list is unchanged.
const LoggedFile* reportedFile (const ReportRow& row, const std::string& deviceFile)
{
    for (const auto& file : row.latest.files)
        if (file.deviceFile == deviceFile)
            return &file;

    return nullptr;
}

std::string reportVisibleText (const std::string& utf8)
{
    // The rule of every text from outside shown to a person (visibleText), and
    // beside it the marks that turn the direction of what follows them, which
    // would let a name show as another in the page ("txt.exe" as "exe.txt").
    const auto visible = visibleText (utf8);
    std::string shown;
    shown.reserve (visible.size());

    for (std::size_t i = 0; i < visible.size(); ++i)
    {
        // Reads past the end as 0, so a sequence cut short at the end of the text matches no mark.
        const auto byte = [&visible] (std::size_t at) { return at < visible.size() ? static_cast<unsigned char> (visible[at]) : 0u; };
        const auto b0 = byte (i), b1 = byte (i + 1), b2 = byte (i + 2);
        unsigned int mark = 0;

        // Matches the UTF-8 bytes of U+061C, U+200E, U+200F, U+202A to U+202E and U+2066 to
        // U+2069. For e2 80 ae the last byte adds 0x2e to 0x2000, which gives 0x202e.
        if (b0 == 0xd8 && b1 == 0x9c)
            mark = 0x061c;
        else if (b0 == 0xe2 && b1 == 0x80 && (b2 == 0x8e || b2 == 0x8f || (b2 >= 0xaa && b2 <= 0xae)))
            mark = 0x2000 + (b2 - 0x80);
        else if (b0 == 0xe2 && b1 == 0x81 && b2 >= 0xa6 && b2 <= 0xa9)
            mark = 0x2040 + (b2 - 0x80);

        if (mark == 0)
        {
            shown += visible[i];
            continue;
        }

        // A backslash, the u, four hex digits and the closing zero take seven bytes.
        char escaped[8];
        std::snprintf (escaped, sizeof escaped, "\\u%04x", mark);
        shown += escaped;
        // The loop's own step adds one more, so a two-byte mark and a three-byte mark are each
        // skipped whole.
        i += mark == 0x061c ? 1 : 2;
    }

    return shown;
}

// Failed jobs count as well, so that a unit whose last job failed shows up as such.
bool isReportedJob (const JobRecord& record)
{
    // Saving a unit reads the reference: it puts nothing on it.
    // A line without an outcome is no job's end (a line of another program, or cut short).
    return record.unit.has_value() && record.job != jobKindName (JobKind::saveUnit) && ! record.localFile.empty() && ! record.outcome.empty();
}

FitOutReport fitOutReport (const std::vector<JobRecord>& records, const ReportFilter& filter, const std::string& span)
{
    // Ordered by key, which also sets the order of the report's rows.
    std::map<std::string, ReportRow> byUnit;

    for (const auto& record : records)
    {
        if (! isReportedJob (record))
            continue;

        // Either match is enough: the hash finds a bundle that was since renamed or moved, the
        // path finds records of it with other contents or no hash. With neither given, every
        // bundle passes.
        if (! filter.bundlePath.empty() || ! filter.bundleSha256.empty())
        {
            const auto sameBytes = ! filter.bundleSha256.empty() && record.bundleSha256 == filter.bundleSha256;
            const auto samePath = ! filter.bundlePath.empty() && record.localFile == filter.bundlePath;

            if (! sameBytes && ! samePath)
                continue;
        }

        // since is inclusive and until exclusive. A record whose time cannot be read is dropped
        // only when a bound is set.
        if (filter.since.has_value() || filter.until.has_value())
        {
            const auto ended = isoTimeMilliseconds (record.time);

            if (! ended.has_value() || (filter.since && *ended < *filter.since) || (filter.until && *ended >= *filter.until))
                continue;
        }

        // The best name at hand: the serial number, else the port's identity, else the port's
        // name. An empty serial number counts as none, as otherwise all such units would fall into
        // one row.
        const auto& serial = record.unit->serialNumber;
        const auto bySerialNumber = serial.has_value() && ! serial->empty();
        const auto unit = bySerialNumber ? *serial : ! record.portIdentity.empty() ? record.portIdentity : record.portName;

        // Serial numbers and port identities are kept apart (a port named like a serial
        // number is not that unit), the units without a serial number after the others.
        auto& row = byUnit[(bySerialNumber ? "1:" : "2:") + unit];
        row.unit = unit;
        row.bySerialNumber = bySerialNumber;
        row.latest = record;   // the log is oldest first: the last one seen is the latest
    }

    FitOutReport report;
    report.span = span;
    std::size_t holding = 0, checked = 0;

    for (auto& [key, row] : byUnit)
    {
        const auto& files = row.latest.files;
        // all_of is true for an empty list, so a job that logged no files has to be ruled out
        // separately.
        row.holds = row.latest.outcome == outcomeName (Outcome::succeeded) && ! files.empty()
                 && std::all_of (files.begin(), files.end(), [] (const LoggedFile& f) { return heldFate (f.fate); });
        // Requires holds too, so the checked count can never exceed the holding count.
        row.checked = row.holds && std::all_of (files.begin(), files.end(), [] (const LoggedFile& f) { return checkedFate (f.fate); });

        holding += row.holds ? 1 : 0;
        checked += row.checked ? 1 : 0;
        // The row is moved from here, so everything read from it has to come before this.
        report.rows.push_back (std::move (row));
    }

    // The filter's path names the bundle. Without one, the rows' shared file name is used, and
    // rows with different names leave it empty.
    if (! filter.bundlePath.empty())
    {
        report.bundleName = fileNameOf (filter.bundlePath);
    }
    else if (! report.rows.empty())
    {
        const auto first = fileNameOf (report.rows.front().latest.localFile);
        const auto allSame = std::all_of (report.rows.begin(), report.rows.end(),
                                          [&first] (const ReportRow& r) { return fileNameOf (r.latest.localFile) == first; });
        report.bundleName = allSame ? first : std::string();
    }

    const auto total = report.rows.size();
    const auto bundle = report.bundleName.empty() ? std::string ("the bundle last put on them") : report.bundleName;

    if (total == 0)
        report.summary = "No unit was applied or checked" + (report.bundleName.empty() ? std::string() : " with " + report.bundleName);
    else
        report.summary = std::to_string (holding) + " of " + std::to_string (total) + unitWords (total, " unit holds ", " units hold ") + bundle
                       + (holding == 0 ? std::string()
                          : checked == holding ? std::string (", checked")
                          : ", " + std::to_string (checked) + " of them checked");

    return report;
}

// Goes by the extension alone, in any case of letters. Nothing is returned for other extensions,
// so a caller can tell them apart.
std::optional<ReportForm> reportFormOf (const std::string& utf8Path)
{
    const auto extension = juce::File::createFileWithoutCheckingPath (juce::String::fromUTF8 (utf8Path.c_str()))
                               .getFileExtension().toLowerCase();

    if (extension == ".csv")
        return ReportForm::csv;

    if (extension == ".html" || extension == ".htm")
        return ReportForm::html;

    return std::nullopt;
}

// The size is looked at before loading, so a file over the limit is not read into memory. If the
// hash cannot be made, it stays empty and fitOutReport matches by path only.
ReportFilter bundleFilter (const std::string& utf8Path)
{
    ReportFilter filter;
    filter.bundlePath = utf8Path;

    const juce::File file (juce::String::fromUTF8 (utf8Path.c_str()));

    // A bundle that is not there any more is still found by its path.
    if (file.existsAsFile() && static_cast<uint64_t> (file.getSize()) <= maxBundleBytes)
    {
        juce::MemoryBlock bytes;

        if (file.loadFileAsData (bytes))
            filter.bundleSha256 = sha256Hex (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()));
    }

    return filter;
}

WrittenReport writeFitOutReport (const LocalPath& path, const ReportFilter& filter, const std::string& span, const JobLog& log)
{
    const auto& utf8Path = path.utf8;
    WrittenReport written;
    // The largest possible count, so that no record is left out for being old.
    written.report = fitOutReport (log.last (std::numeric_limits<std::size_t>::max()), filter, span);

    const auto form = reportFormOf (utf8Path);
    // An unknown extension gives an empty form, which does not equal html, so the report is
    // written as CSV.
    const auto text = form == ReportForm::html ? fitOutReportHtml (written.report, timestampNow()) : fitOutReportCsv (written.report);
    const juce::File file (juce::String::fromUTF8 (utf8Path.c_str()));

    // The folder is tested first so that its absence gets a message of its own. On either failure
    // the report is still returned, with the error in file.
    if (! file.getParentDirectory().isDirectory())
        written.file = WriteResult::failed ("couldn't write the report " + utf8Path + ": its folder does not exist");
    else if (! file.replaceWithData (text.data(), text.size()))
        written.file = WriteResult::failed ("couldn't write the report " + utf8Path + " (no permission, or the disk is full?)");

    return written;
}

} // namespace vx40::jobs
