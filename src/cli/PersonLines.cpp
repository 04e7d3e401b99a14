/*
 * Writes lines for a person to a stream after jobs::visibleLines has treated them, and splits
 * composed text into such lines beforehand.
 */
#include "PersonLines.h"

#include <jobs/VisibleText.h>

namespace vx40::cli
{

bool tellLines (std::FILE* stream, const std::vector<std::string>& lines)
{
    const auto text = jobs::visibleLines (lines);
    const auto written = std::fwrite (text.data(), 1, text.size(), stream) == text.size();
    // The flush comes first in the condition so that it runs even after a short write.
    return std::fflush (stream) == 0 && written;
}

bool tell (std::FILE* stream, const std::string& line)
{
    return tellLines (stream, { line });
}

std::vector<std::string> linesOf (const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;

    while (start < text.size())
    {
        // "a\n\nb\n" gives "a", "" and "b": an empty line in the middle is kept.
        const auto end = text.find ('\n', start);

        if (end == std::string::npos)
        {
            lines.push_back (text.substr (start));
            break;
        }

        lines.push_back (text.substr (start, end - start));
        start = end + 1;
    }

    return lines;
}

} // namespace vx40::cli
