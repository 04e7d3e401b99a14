/*
 * Builds the report as one HTML string, from the head with its style down to the closing tags.
 * fitOutReportHtml writes the frame, the column widths and the header, then rowHtml adds a table
 * row per unit and asks fileCell for each device file's cell. Text from the report passes through
 * html() where it joins the markup, so the fixed tags around it stay as written. Column widths,
 * header and cells must keep one order.
 */
#include "FitOutReport.h"

#include <string_view>

namespace vx40::jobs
{

namespace
{
    /** Text for the page: control characters shown, and every character that
        means something in HTML written as its reference. */
    std::string html (const std::string& utf8)
    {
        const auto text = reportVisibleText (utf8);
        std::string escaped;
        escaped.reserve (text.size());

        // Each character that means something in HTML, and its reference.
        constexpr std::string_view special = "&<>\"'";
        const char* const references[] = { "&amp;", "&lt;", "&gt;", "&quot;", "&#39;" };

        for (const auto c : text)
        {
            // The position in special is also the index into references, so both must keep the
            // same order: a less-than sign is at 1 and picks references[1]. Going over the source
            // once keeps the ampersand of a new reference from being escaped again.
            const auto at = special.find (c);
            if (at == std::string_view::npos)
                escaped += c;
            else
                escaped += references[at];
        }

        return escaped;
    }

    // Printed on A4 across, with the columns' names again on every page. The
    // page names no font: the reader's own sans-serif and monospace serve.
    // A failed unit is marked by its words and a bar, not by its colour alone.
    const char* const style = R"(
@page { size: A4 landscape; margin: 12mm; }
* { box-sizing: border-box; }
body { font-family: sans-serif; font-size: 9pt; color: #000; background: #fff; margin: 0; }
h1 { font-size: 14pt; margin: 0 0 2mm; }
p.summary { font-size: 12pt; font-weight: bold; margin: 0 0 1mm; }
p.meta { margin: 0 0 3mm; color: #333; }
table { border-collapse: collapse; width: 100%; table-layout: fixed; }
thead { display: table-header-group; }
tr { break-inside: avoid; page-break-inside: avoid; }
th, td { border: 0.3mm solid #888; padding: 1mm 1.2mm; text-align: left; vertical-align: top; overflow-wrap: anywhere; }
th { background: #e8e8e8; }
col.unit { width: 13%; } col.job { width: 9%; } col.port { width: 11%; } col.bundle { width: 12%; }
col.file { width: 13%; } col.outcome { width: 16%; }
code { font-family: monospace; font-size: 7pt; word-break: break-all; color: #333; }
.small { font-size: 7.5pt; color: #333; }
td.outcome { font-weight: bold; }
tr.failed td { background: #fde3e3; }
tr.failed td:first-child, tr.notheld td:first-child { border-left: 1.2mm solid #000; }
tr.notheld td { background: #fff4d6; }
@media print { tr.failed td, tr.notheld td, th { -webkit-print-color-adjust: exact; print-color-adjust: exact; } }
)";

    std::string fileCell (const ReportRow& row, const std::string& name)
    {
        const auto* file = reportedFile (row, name);

        // A file with no entry in the job still gets a cell, so the columns after it stay in
        // place.
        if (file == nullptr)
            return "<td>&ndash;</td>";

        return "<td>" + html (file->fate) + (file->sha256.empty() ? std::string() : "<br><code>" + html (file->sha256) + "</code>")
             + "</td>";
    }

    std::string rowHtml (const ReportRow& row)
    {
        const auto& job = row.latest;
        const auto unit = job.unit.value_or (protocol::UnitIdentity {});
        // Looks at the outcome only when the bundle is not held: a job that ended as succeeded and
        // still left the unit without it is styled notheld, not failed.
        const auto failed = ! row.holds && job.outcome != "succeeded";
        const auto mark = row.holds ? "&#10003; " : "&#10007; ";

        std::string text = std::string ("<tr class=\"") + (row.holds ? "holds" : failed ? "failed" : "notheld") + "\">";

        text += "<td>" + html (row.unit)
              + (row.bySerialNumber ? std::string() : "<br><span class=\"small\">(port identity: the unit gave no serial number)</span>")
              + "<br><span class=\"small\">" + html (unit.maker.value_or ("?") + " " + unit.model.value_or ("?") + ", firmware "
                                                     + unit.firmware.value_or ("?")) + "</span></td>";
        text += "<td>" + html (job.job) + "<br>" + html (shownEndTime (job.time)) + "</td>";
        // The count shows from 2 up; one try, or 0 for none logged, adds nothing.
        text += "<td>" + html (job.portName) + (job.tries > 1 ? "<br><span class=\"small\">" + std::to_string (job.tries) + " tries</span>" : std::string())
              + "</td>";

        // Either separator ends the folder part, as the log may hold Windows or POSIX paths:
        // /units/site-a.vx40unit shows as site-a.vx40unit. The CSV keeps the whole path.
        const auto slash = job.localFile.find_last_of ("/\\");
        text += "<td>" + html (slash == std::string::npos ? job.localFile : job.localFile.substr (slash + 1))
              + (job.bundleSha256.empty() ? std::string() : "<br><code>" + html (job.bundleSha256) + "</code>") + "</td>";

        for (const auto& name : reportedDeviceFiles())
            text += fileCell (row, name);

        // mark is already a character reference, so it is added without html(), which would show
        // its code as text. The cause is left out when empty, as in log lines from before causes
        // were recorded.
        text += std::string ("<td class=\"outcome\">") + mark + html (reportOutcomeWords (row))
              + (job.cause.empty() || job.cause == "none" ? std::string() : " <span class=\"small\">[" + html (job.cause) + "]</span>")
              + "</td></tr>\n";
        return text;
    }
}

std::string fitOutReportHtml (const FitOutReport& report, const std::string& madeAt)
{
    // Kept as plain text and escaped at each of its two uses; escaping it here as well would show
    // the references themselves.
    const auto title = "Fit-out report" + (report.bundleName.empty() ? std::string() : ": " + report.bundleName);

    // The policy needs 'unsafe-inline' for styles because the style sheet sits in the page;
    // default-src 'none' alone would block it too.
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       // Nothing but the page's own style: no script runs, nothing is fetched.
                       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
                       "<title>" + html (title) + "</title>\n<style>" + style + "</style>\n</head>\n<body>\n";

    page += "<h1>" + html (title) + "</h1>\n"
            "<p class=\"summary\">" + html (report.summary) + "</p>\n"
            "<p class=\"meta\">" + html (report.span) + "; made " + html (shownEndTime (madeAt))
          + ". Each unit by its serial number, with its latest apply or check; &#10007; marks a unit that does not hold the bundle.</p>\n";

    page += "<table>\n<colgroup><col class=\"unit\"><col class=\"job\"><col class=\"port\"><col class=\"bundle\">";
    // The fixed columns take 13 + 9 + 11 + 12 + 16 = 61%, and each file column 13%, so three of
    // them fill the 100%. Another number of files calls for new widths in style.
    for (std::size_t i = 0; i < reportedDeviceFiles().size(); ++i)
        page += "<col class=\"file\">";
    page += "<col class=\"outcome\"></colgroup>\n<thead><tr><th>Unit</th><th>Job, ended</th><th>Port</th><th>Bundle, SHA-256</th>";
    for (const auto& name : reportedDeviceFiles())
        page += "<th>" + html (name) + "</th>";
    page += "<th>Outcome</th></tr></thead>\n<tbody>\n";

    for (const auto& row : report.rows)
        page += rowHtml (row);

    // The 5 are unit, job, port, bundle and outcome; a new fixed column must be counted here too.
    if (report.rows.empty())
        page += "<tr><td colspan=\"" + std::to_string (5 + reportedDeviceFiles().size()) + "\">No unit job in this span.</td></tr>\n";

    return page + "</tbody>\n</table>\n</body>\n</html>\n";
}

} // namespace vx40::jobs
