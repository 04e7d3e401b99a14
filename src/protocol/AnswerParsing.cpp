/*
 * Reads numbers out of the device's answers and returns a kind with each, so that a caller can
 * tell an absent number from an unusable one and from a real zero. The two readers share no state.
 * The handle is searched for anywhere in the answer, while the count must be all that follows its
 * word on the line.
 */
#include "AnswerParsing.h"

#include <charconv>
#include <regex>
#include <system_error>

namespace vx40::protocol
{

OpenHandle parseOpenHandle (const std::string& answer)
{
    static const std::regex pattern ("FSOPEN:\\s+(\\d+)");
    std::smatch match;

    if (! std::regex_search (answer, match, pattern))
        return {};

    const auto digits = match[1].str();
    int handle = 0;
    const auto parsed = std::from_chars (digits.data(), digits.data() + digits.size(), handle, 10);

    // The pattern guarantees at least one digit, so being out of range is the one way the
    // conversion can fail.
    if (parsed.ec == std::errc::result_out_of_range)
        return { OpenHandle::Kind::tooLarge };

    return { OpenHandle::Kind::handle, handle };
}

ConnectCount parseConnectCount (std::string_view line)
{
    using Kind = ConnectCount::Kind;
    constexpr std::string_view word = "CONNECT";
    constexpr std::size_t maxDigits = 19;

    const auto connect = line.find (word);
    if (connect == std::string_view::npos)
        return {};

    const auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    auto rest = line.substr (connect + word.size());

    const auto trimFront = [&] { while (! rest.empty() && isSpace (rest.front())) rest.remove_prefix (1); };

    if (rest.empty())
        return {};

    if (! isSpace (rest.front()))
        return { Kind::malformed };   // "CONNECT5", "CONNECT-1"

    trimFront();

    if (rest.empty())
        return {};

    std::size_t digits = 0;
    uint64_t count = 0;

    while (digits < rest.size() && isDigit (rest[digits]))
    {
        // Refused before a 20th digit is added: 19 nines still fit into a uint64_t, so the sum
        // below cannot overflow. Leading zeros count as digits too.
        if (digits == maxDigits)
            return { Kind::malformed };

        count = count * 10 + static_cast<uint64_t> (rest[digits] - '0');
        ++digits;
    }

    rest.remove_prefix (digits);
    trimFront();

    if (digits == 0 || ! rest.empty())
        return { Kind::malformed };   // "-1", "+5", "1e9", "0x10", "5 bytes"

    return { Kind::count, count };
}

} // namespace vx40::protocol
