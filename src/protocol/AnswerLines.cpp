#include "AnswerLines.h"

#include <algorithm>

ResultCode resultCodeOf (std::string_view line)
{
    if (line == "OK")
        return ResultCode::ok;

    if (line == "ERROR")
        return ResultCode::error;

    return ResultCode::none;
}

std::optional<std::string_view> AnswerLineReader::next (const std::string& answer)
{
    if (nextLineStart >= answer.size())
        return std::nullopt;

    // A line still coming is not searched again from its start.
    const auto lineEnd = answer.find ('\n', std::max (nextLineStart, searchedUpTo));
    if (lineEnd == std::string::npos)
    {
        searchedUpTo = answer.size();
        return std::nullopt;
    }

    std::string_view line (answer.data() + nextLineStart, lineEnd - nextLineStart);
    if (! line.empty() && line.back() == '\r')
        line.remove_suffix (1);

    nextLineStart = lineEnd + 1;
    return line;
}
