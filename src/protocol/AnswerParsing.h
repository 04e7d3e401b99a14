#pragma once

// The numbers in the device's answers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx40::protocol
{

/** The handle from an open answer ("+FSOPEN: 3"), or -1 when there is none.
    Throws std::out_of_range when the digits do not fit into an int. */
int parseOpenHandle (const std::string& answer);

/** What a line holding "CONNECT" says of the data's length. */
struct ConnectCount
{
    enum class Kind
    {
        none,        // "CONNECT" and nothing after it (white space aside): the length is not said
        count,       // "CONNECT <digits>": `bytes`
        malformed    // anything else after it: a sign, a point, letters, hex, more digits than any count has
    };

    Kind kind = Kind::none;
    uint64_t bytes = 0;

    bool operator== (const ConnectCount& other) const   { return kind == other.kind && bytes == other.bytes; }
};

/** The one reading of a byte count: the first "CONNECT" in the line, then
    either nothing, or white space, decimal digits (at most 19, which any
    uint64_t holds) and nothing but white space after them. Never throws; the
    caller decides what a count too large for a file means. */
ConnectCount parseConnectCount (std::string_view connectLine);

} // namespace vx40::protocol
