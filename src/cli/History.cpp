#include "History.h"

#include "Commands.h"

#include <jobs/VisibleText.h>

#include <juce_core/juce_core.h>

#include <algorithm>

namespace vx40::cli
{

namespace
{
    // Past this many digits -n is a typing error, not a number of jobs.
    constexpr std::size_t maxCountDigits = 9;

    /** One field of a record's line, as a terminal shows it: a line break,
        a tab or an escape sequence inside a status or a name shows as such
        instead of breaking the line apart or driving the terminal. */
    juce::String field (const std::string& utf8)
    {
        const auto shown = jobs::visibleText (utf8);
        return juce::String::fromUTF8 (shown.data(), static_cast<int> (shown.size()));
    }

    /** "  [cause: busy; holder: cutecom (process 4242)]" after a failure's status;
        nothing for a success or a line from before causes were recorded. */
    juce::String causeNote (const jobs::JobRecord& r)
    {
        if (r.cause.empty() || r.cause == jobs::causeName (jobs::Cause::none))
            return {};

        std::string note = "cause: " + r.cause;

        if (r.holder.has_value())
            note += "; holder: " + r.holder->name + " (process " + std::to_string (r.holder->pid) + ")";

        if (! r.group.empty())
            note += "; group: " + r.group;

        return "  [" + field (note) + "]";
    }
}

std::optional<std::size_t> historyCount (const std::string& text)
{
    if (text.empty() || text.size() > maxCountDigits || text.find_first_not_of ("0123456789") != std::string::npos)
        return std::nullopt;

    const auto count = static_cast<std::size_t> (std::stoul (text));
    return count > 0 ? std::optional<std::size_t> (count) : std::nullopt;
}

std::string historyLines (const std::vector<jobs::JobRecord>& records)
{
    struct Row { juce::String time, port, job, file, seconds, status; };

    std::vector<Row> rows;
    Row widest;

    const auto widen = [] (juce::String& widestSoFar, const juce::String& text)
    {
        if (text.length() > widestSoFar.length())
            widestSoFar = text;
    };

    for (const auto& r : records)
    {
        Row row { field (jobs::shownEndTime (r.time)), r.portName.empty() ? juce::String ("-") : field (r.portName), field (r.job),
                  field (r.deviceFile), juce::String (r.seconds, 1) + " s", field (r.status) + causeNote (r) };

        widen (widest.time, row.time);
        widen (widest.port, row.port);
        widen (widest.job, row.job);
        widen (widest.file, row.file);
        widen (widest.seconds, row.seconds);
        rows.push_back (std::move (row));
    }

    // Lined up by characters, so a name with an umlaut takes one place per letter.
    juce::String text;

    for (const auto& row : rows)
        text << row.time.paddedRight (' ', widest.time.length()) << "  "
             << row.port.paddedRight (' ', widest.port.length()) << "  "
             << row.job.paddedRight (' ', widest.job.length()) << "  "
             << row.file.paddedRight (' ', widest.file.length()) << "  "
             << row.seconds.paddedLeft (' ', widest.seconds.length()) << "  "
             << row.status << "\n";

    return text.toStdString();
}

int printHistory (std::FILE* out, std::size_t count, bool json)
{
    const auto records = jobs::JobLog().last (count);
    std::string lines;

    if (json)
        for (const auto& record : records)
            lines += jobs::jobLogLine (record);
    else
        lines = historyLines (records);

    const auto written = std::fwrite (lines.data(), 1, lines.size(), out) == lines.size() && std::fflush (out) == 0;
    return written ? exitSucceeded : exitFailed;
}

} // namespace vx40::cli
