/*
 * Turns a finished report into CSV text: a one-field summary row, a row of column names and one
 * row per unit. Both kinds of table row go through row(), which quotes each value with field() and
 * ends the line with CRLF. The per-file columns come from reportedDeviceFiles() in both places,
 * and the fixed columns around them must be listed in the same order in the names and in the
 * values.
 */
#include "FitOutReport.h"

namespace vx40::jobs
{

namespace
{
    /** One field: quoted always (RFC 4180), its quotes doubled, its control
        characters shown, and a text that a spreadsheet would take for a
        formula (=, +, -, @ first) started with an apostrophe. */
    std::string field (const std::string& utf8)
    {
        auto text = reportVisibleText (utf8);

        // Tested after reportVisibleText, on the text the cell will really start with: =1+1
        // becomes '=1+1 inside the quotes.
        if (! text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@'))
            text.insert (0, 1, '\'');

        std::string quoted = "\"";
        for (const auto c : text)
            quoted += c == '"' ? std::string ("\"\"") : std::string (1, c);
        return quoted + "\"";
    }

    std::string row (const std::vector<std::string>& fields)
    {
        std::string line;
        // field() returns at least two quotes, so line is empty only before the first field, and
        // an empty first value still gets its comma.
        for (const auto& f : fields)
            line += (line.empty() ? "" : ",") + field (f);
        return line + "\r\n";
    }

    std::string identityOr (const std::optional<std::string>& value)   { return value.value_or (""); }
}

std::string fitOutReportCsv (const FitOutReport& report)
{
    std::vector<std::string> names { "unit", "identifiedBy", "maker", "model", "firmware", "job", "time", "port",
                                     "portIdentity", "bundle", "bundleSha256" };
    for (const auto& name : reportedDeviceFiles())
    {
        names.push_back (name);
        names.push_back (name + " sha256");
    }
    for (const auto* name : { "holds", "checked", "outcome", "cause", "tries", "status" })
        names.push_back (name);

    // The summary first, as on the page; a spreadsheet shows it above the table.
    std::string text = row ({ report.summary + " (" + report.span + ")" }) + row (names);

    for (const auto& r : report.rows)
    {
        const auto& job = r.latest;
        const auto& unit = job.unit.value_or (protocol::UnitIdentity {});

        std::vector<std::string> fields { r.unit, r.bySerialNumber ? "serialNumber" : "portIdentity", identityOr (unit.maker),
                                          identityOr (unit.model), identityOr (unit.firmware), job.job, job.time, job.portName,
                                          job.portIdentity, job.localFile, job.bundleSha256 };
        for (const auto& name : reportedDeviceFiles())
        {
            // A file the job did not log still adds two empty fields; without them the later
            // values would slide under the wrong names.
            const auto* file = reportedFile (r, name);
            fields.push_back (file != nullptr ? file->fate : "");
            fields.push_back (file != nullptr ? file->sha256 : "");
        }

        fields.push_back (r.holds ? "yes" : "no");
        fields.push_back (r.checked ? "yes" : "no");
        fields.push_back (reportOutcomeWords (r));
        fields.push_back (job.cause);
        fields.push_back (job.tries > 0 ? std::to_string (job.tries) : "");
        fields.push_back (job.status);
        text += row (fields);
    }

    return text;
}

} // namespace vx40::jobs
