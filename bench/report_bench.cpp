// The fit-out report's row of vx40-bench: a report made from a job log at its
// largest (10 MB, where it moves to jobs.log.1), as CSV and as HTML, timed
// from reading the log to the file written. Goal: under 2 s each.

#include "report_bench.h"

#include <jobs/FitOutReport.h>
#include <jobs/JobLog.h>
#include <jobs/UnitJobs.h>

#include <TemporaryDirectory.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace vx40::bench
{

namespace
{
    // Only decides the "!" beside a row's seconds: a report that takes 2.0 s or longer is marked,
    // but reportRows still returns true for it.
    constexpr double reportGoalSeconds = 2.0;

    /** A log of `bytes` or a little more: 30 units applied over and over with
        one bundle, a few without a serial number, some failed, every seventh
        line a job of one file. */
    std::size_t writeLog (const std::filesystem::path& path, std::size_t bytes)
    {
        std::ofstream out (path, std::ios::binary | std::ios::trunc);
        // Everything that varies in a record is worked out from the line count, with no random
        // numbers or clock, so each run measures the same log.
        std::size_t written = 0, lines = 0;

        // The size is tested before a line is made, so the last line may run past `bytes`, and 0
        // leaves an empty file.
        while (written < bytes)
        {
            jobs::JobRecord r;
            r.time = "2027-01-02T09:00:00.000+01:00";
            r.time[12] = static_cast<char> ('0' + lines % 10);
            const auto unit = lines % 30;
            r.portIdentity = "/dev/serial/by-id/usb-Orvek_VX40_00" + std::to_string (unit) + "-if02-port0";
            r.portName = "VX40 AT PORT (ttyUSB" + std::to_string (unit) + ")";

            if (lines % 7 == 6)
            {
                r.job = "write-gong";
                r.deviceFile = "gong.mp3";
                r.localFile = "/srv/site-a/gong.mp3";
                r.outcome = "succeeded";
                r.status = "Gong file written";
            }
            else
            {
                r.job = jobs::jobKindName (jobs::JobKind::applyUnit);
                r.localFile = "/srv/site-a.vx40unit";
                r.outcome = lines % 13 == 0 ? "transferFailed" : "succeeded";
                r.status = r.outcome == "succeeded" ? "Unit applied: phone_numbers.txt, gong.mp3 written and checked; gongR.mp3 left as it is"
                                                    : "ERROR: couldn't apply the unit: gong.mp3: the line was cut";
                r.cause = r.outcome == "succeeded" ? "none" : "cut";
                // Units 27, 28 and 29 have no serial number and differ from each other by port
                // identity and port name, yet reportRows expects a row for each.
                r.unit = protocol::UnitIdentity { "Orvek", "VX40", "2.1.7",
                                                  unit < 27 ? std::optional<std::string> ("SN" + std::to_string (unit)) : std::nullopt };
                r.files = { { "phone_numbers.txt", "checked", 2048u, std::string (64, 'a') },
                            { "gong.mp3", r.outcome == "succeeded" ? "checked" : "incomplete", 65536u, std::string (64, 'b') },
                            { "gongR.mp3", "leftAsIs" } };
                r.tries = 1;
                r.bundleSha256 = std::string (64, 'c');
            }

            r.bytes = 68000;
            r.seconds = 12.5;
            // No line end is added here: the log holds just what jobLogLine returns, and its size
            // is what counts towards `bytes`.
            const auto line = jobs::jobLogLine (r);
            out << line;
            written += line.size();
            ++lines;
        }

        // The stream closes on return, which flushes the last lines before reportRows takes the
        // file's size and reads it.
        return lines;
    }
}

bool reportRows()
{
    const test::TemporaryDirectory scratch ("vx40-bench-report");
    const auto log = scratch / "jobs.log";
    const auto lines = writeLog (log, jobs::JobLog::rotateBytes);
    const auto size = std::filesystem::file_size (log);

    std::printf ("\nfit-out report of a job log of %.1f MB (%zu lines, 30 units); goal: under %.1f s each\n",
                 static_cast<double> (size) / (1024.0 * 1024.0), lines, reportGoalSeconds);
    std::printf ("%-14s %10s %12s  %s\n", "form", "seconds", "report bytes", "summary");

    bool allGood = true;

    for (const auto* name : { "report.csv", "report.html" })
    {
        const auto output = (scratch / name).string();
        const auto start = std::chrono::steady_clock::now();
        // The filter and the JobLog are made inside the timed span, anew for each form.
        const auto written = jobs::writeFitOutReport (jobs::LocalPath { output }, jobs::bundleFilter ("/srv/site-a.vx40unit"),
                                                      "all jobs", jobs::JobLog (log.string()));
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        // The 30 is the unit count of writeLog's `lines % 30`; change the two together.
        const auto good = written.file.succeeded() && written.report.rows.size() == 30;
        allGood = allGood && good;
        std::printf ("%-14s %9.3f%s %12llu  %s%s\n", name, seconds, seconds < reportGoalSeconds ? " " : "!",
                     static_cast<unsigned long long> (std::filesystem::file_size (output)), written.report.summary.c_str(),
                     good ? "" : " (FAILED: not 30 rows, or not written)");
    }

    return allGood;
}

} // namespace vx40::bench
