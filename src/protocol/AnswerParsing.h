#pragma once

// The numbers in the device's answers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx40::protocol
{

/** What an open answer ("+FSOPEN: 3") says of the file's handle. */
struct OpenHandle
{
    enum class Kind
    {
        none,       // no "FSOPEN:" with white space and digits after it
        handle,     // `handle` (0 too: the caller refuses it)
        tooLarge    // digits that do not fit into an int
    };

    Kind kind = Kind::none;
    int handle = 0;
};

/** The handle of an open answer; never throws. */
OpenHandle parseOpenHandle (const std::string& answer);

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
