#include "AnswerParsing.h"

#include <algorithm>
#include <regex>

namespace vx40::protocol
{

int parseOpenHandle (const std::string& answer)
{
    static const std::regex pattern ("FSOPEN:\\s+(\\d+)");
    std::smatch match;

    if (! std::regex_search (answer, match, pattern))
        return -1;

    return std::stoi (match[1].str(), nullptr, 10);
}

std::optional<uint64_t> parseConnectCount (std::string_view line)
{
    const auto connect = line.find ("CONNECT");
    if (connect == std::string_view::npos)
        return std::nullopt;

    const auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    auto pos = connect + 7;

    if (pos >= line.size() || ! isSpace (line[pos]))
        return std::nullopt;

    while (pos < line.size() && isSpace (line[pos]))
        ++pos;

    constexpr uint64_t cap = uint64_t { 1 } << 40;
    uint64_t count = 0;
    bool anyDigit = false;

    for (; pos < line.size() && line[pos] >= '0' && line[pos] <= '9'; ++pos)
    {
        anyDigit = true;
        count = std::min (count * 10 + static_cast<uint64_t> (line[pos] - '0'), cap);
    }

    if (! anyDigit)
        return std::nullopt;

    return count;
}

} // namespace vx40::protocol
