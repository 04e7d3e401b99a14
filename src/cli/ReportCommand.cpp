/*
 * Checks the command's arguments, turns them into a filter on the job log, has the report written
 * and maps the outcome to an exit status. Wrong usage returns before the write, so it leaves no
 * file behind. Messages about arguments quote them as typed, while the jobs get absolute paths.
 * The caller must have set the output option, which is read without a check.
 */
#include "ReportCommand.h"

#include "Commands.h"

#include <jobs/FitOutReport.h>
#include <jobs/JobStatus.h>

#include <cstdio>
#include <filesystem>

namespace vx40::cli
{

namespace
{
    int usage (const std::string& message)
    {
        std::fprintf (stderr, "vx40ctl: %s\nTry 'vx40ctl report --help'.\n", message.c_str());
        return exitWrongUsage;
    }

    std::string absolutePathOf (const std::string& utf8)
    {
        std::error_code error;
        const auto absolute = std::filesystem::absolute (std::filesystem::u8path (utf8), error);
        // If the path cannot be made absolute, the text goes on as typed and no exception is
        // thrown.
        return error ? utf8 : absolute.u8string();
    }

    /** The span as the page's heading gives it: the times as they were typed. */
    std::string spanText (const Arguments& a)
    {
        if (a.since && a.until)
            return "jobs from " + *a.since + " to " + *a.until;
        if (a.since)
            return "jobs from " + *a.since;
        if (a.until)
            return "jobs until " + *a.until;
        return "all jobs in the log";
    }
}

int report (const Arguments& a)
{
    const auto output = absolutePathOf (*a.output);

    if (! jobs::reportFormOf (output).has_value())
        return usage ("report -o needs a file name ending in .csv or .html, not '" + *a.output + "'");

    jobs::ReportFilter filter;

    // Unit jobs hand their bundle's absolute path to the log, so the filter is built from the same
    // form.
    if (a.bundle.has_value())
        filter = jobs::bundleFilter (absolutePathOf (*a.bundle));

    // False only for a time that was given but cannot be read, which is why the messages below may
    // dereference the option. A time not given counts as fine and leaves that side of the span
    // open.
    const auto timeOf = [] (const std::optional<std::string>& text, bool endOfDate, std::optional<int64_t>& into)
    {
        if (! text.has_value())
            return true;

        into = jobs::isoTimeMilliseconds (*text, endOfDate);
        return into.has_value();
    };

    const auto timeHint = " needs a date or a date and time in ISO 8601 (2027-01-03, 2027-01-03T14:30, 2027-01-03T14:30:00+01:00), not '";

    if (! timeOf (a.since, false, filter.since))
        return usage ("--since" + std::string (timeHint) + *a.since + "'");

    // A date alone as the end takes that whole day in.
    if (! timeOf (a.until, true, filter.until))
        return usage ("--until" + std::string (timeHint) + *a.until + "'");

    const auto written = jobs::writeFitOutReport (jobs::LocalPath { output }, filter, spanText (a));

    jobs::StatusDetails details;
    details.localPath = output;
    details.problem = written.file.problem();
    const auto status = jobs::statusText (jobs::JobStep::saveReport,
                                          written.file.succeeded() ? jobs::Cause::none : jobs::Cause::destinationUnwritable, details);

    // The summary is told only for a report that reached its file; a failure prints the status
    // alone.
    if (! written.file.succeeded())
    {
        std::fprintf (stderr, "%s\n", status.c_str());
        return exitFailed;
    }

    std::fprintf (stderr, "%s\n%s\n", written.report.summary.c_str(), status.c_str());
    return exitSucceeded;
}

} // namespace vx40::cli
