/*
 * Turns plain text and command-line help into roff source. roffLine does the escaping;
 * roffParagraphs and roffEntries pass it one line or field at a time and add the requests around
 * it. helpEntries goes the other way, parsing printed option help into terms and descriptions for
 * roffEntries.
 */
#include "Roff.h"

#include <cstdint>
#include <cstdio>
#include <sstream>

namespace vx40::manual
{

// Expects a single line: only the first character is guarded against being read as a request.
std::string roffLine (const std::string& text)
{
    std::string out;

    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto c = static_cast<unsigned char> (text[i]);

        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else if (c < 0x80)
            out += static_cast<char> (c);
        else
        {
            // A UTF-8 sequence, named by its code point: \[u2026].
            const auto length = c >= 0xf0 ? 4u : c >= 0xe0 ? 3u : 2u;
            // The mask keeps the first byte's payload bits. For e2 80 a6 the length is 3 and the
            // mask 0x0f, leaving 2; two steps of six bits then give 0x2026.
            uint32_t codePoint = c & (0x7f >> length);

            // Advances i past the bytes used, and stops early if the text ends within a sequence.
            for (std::size_t k = 1; k < length && i + 1 < text.size(); ++k)
                codePoint = (codePoint << 6) | (static_cast<unsigned char> (text[++i]) & 0x3f);

            // The menus' ellipsis as three dots, which every output device has.
            if (codePoint == 0x2026)
            {
                out += "...";
                continue;
            }

            char name[16];
            std::snprintf (name, sizeof name, "\\[u%04X]", static_cast<unsigned> (codePoint));
            out += name;
        }
    }

    // Tested on the output, so a leading ellipsis, by now three dots, is covered too.
    if (! out.empty() && (out[0] == '.' || out[0] == '\''))
        out.insert (0, "\\&");

    return out;
}

std::string oneLine (const std::string& text)
{
    std::string out;
    bool blank = false;

    for (const auto c : text)
    {
        if (c == ' ' || c == '\n' || c == '\t')
        {
            blank = ! out.empty();
            continue;
        }

        // A blank is written only when another character follows, so none is left at the end.
        if (blank)
            out += ' ';
        blank = false;
        out += c;
    }

    return out;
}

std::string roffParagraphs (const std::string& helpText)
{
    constexpr std::size_t shortLine = 60;

    std::istringstream lines (helpText);
    std::string line, out;
    bool setApart = false;

    // Must run before ordinary text and at the end, or .nf and the indent would stay in force.
    const auto endSetApart = [&]
    {
        if (setApart)
            out += ".fi\n.RE\n";
        setApart = false;
    };

    while (std::getline (lines, line))
    {
        if (line.empty())
        {
            endSetApart();
            out += ".PP\n";
        }
        else if (line.rfind ("  ", 0) == 0)
        {
            if (! setApart)
                out += ".RS 2\n.nf\n";
            setApart = true;
            out += roffLine (line.substr (2)) + "\n";
        }
        else
        {
            // A line well short of the help's width ends where its author
            // ended it ("Display names only: ...", then "Device paths only: ...").
            endSetApart();
            out += roffLine (line) + (line.size() < shortLine ? "\n.br\n" : "\n");
        }
    }

    endSetApart();
    return out;
}

std::vector<HelpEntry> helpEntries (const std::string& optionLines)
{
    std::vector<HelpEntry> entries;
    std::istringstream lines (optionLines);
    std::string line;

    while (std::getline (lines, line))
    {
        if (line.rfind ("  -", 0) == 0)
        {
            // The term ends where two blanks part it from its text.
            const auto gap = line.find ("  ", 2);
            // In "  -h, --help    print" the gap is at 12, so the term is the 10 characters from
            // 2.
            entries.push_back ({ line.substr (2, gap == std::string::npos ? std::string::npos : gap - 2),
                                 gap == std::string::npos ? std::string() : oneLine (line.substr (gap)) });
        }
        else if (! entries.empty() && ! oneLine (line).empty())
        {
            // Continuation lines join the latest entry; text before the first is dropped.
            auto& description = entries.back().description;
            description += (description.empty() ? "" : " ") + oneLine (line);
        }
    }

    return entries;
}

std::string roffEntries (const std::vector<HelpEntry>& entries)
{
    std::string out;

    for (const auto& entry : entries)
        out += ".TP\n\\fB" + roffLine (entry.term) + "\\fR\n" + roffLine (entry.description) + "\n";

    return out;
}

} // namespace vx40::manual
