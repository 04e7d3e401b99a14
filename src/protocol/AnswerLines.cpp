#include "AnswerLines.h"

#include <algorithm>

namespace vx40::protocol
{

ResultCode resultCodeOf (std::string_view line)
{
    if (line == "OK")
        return ResultCode::ok;

    if (line == "ERROR")
        return ResultCode::error;

    return ResultCode::none;
}

std::optional<std::size_t> echoLength (std::string_view answer, std::string_view command)
{
    const auto common = std::min (answer.size(), command.size());

    if (answer.substr (0, common) != command.substr (0, common))
        return 0;   // a device that does not echo: its answers start with CR LF

    if (answer.size() <= command.size())
        return std::nullopt;   // the rest of the line, or its end, has not come yet

    const auto lineEnd = answer.substr (command.size());

    if (lineEnd.front() == '\n')
        return command.size() + 1;

    if (lineEnd.front() != '\r')
        return 0;   // the command's text, but a longer line: not its echo

    // "\r" then "\n" is one line end; "\r" then anything else ends the echo
    // at the CR (the answer's own CR LF may follow it).
    if (lineEnd.size() < 2)
        return std::nullopt;

    return command.size() + (lineEnd[1] == '\n' ? 2 : 1);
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

} // namespace vx40::protocol
