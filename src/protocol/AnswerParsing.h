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

/** The byte count of a line holding "CONNECT <n>" (white space, then digits, right
    after the word), or nothing when it holds none. Never throws: a count too large
    for any file comes back capped at 2^40. */
std::optional<uint64_t> parseConnectCount (std::string_view connectLine);

} // namespace vx40::protocol
