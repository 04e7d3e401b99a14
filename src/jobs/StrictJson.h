#pragma once

// A JSON reader that takes only what RFC 8259 calls JSON, for files that come
// from elsewhere (a unit bundle's manifest): UTF-8 and nothing else, one value
// and nothing after it, no comments, no single quotes, no NaN, no leading
// zeros, no duplicate keys, no lone surrogates in escapes. JUCE's own parser
// takes much of that, and stops at a NUL: what it reads may not be what
// another program reads from the same bytes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <serial/TextConversion.h>

#include <utility>
#include <vector>

namespace vx40::jobs
{

using serial::text::isValidUtf8;

struct JsonValue
{
    enum class Type { null, boolean, number, string, array, object };

    Type type = Type::null;
    bool boolean = false;
    std::string text;                  // a string's UTF-8; a number as written
    std::optional<int64_t> integer;    // a number without fraction or exponent that fits
    std::vector<JsonValue> items;      // an array's
    std::vector<std::pair<std::string, JsonValue>> members;   // an object's, in order, each key once

    /** The member of an object by that key, or null. */
    const JsonValue* member (std::string_view key) const;
};

/** The one value `text` holds (white space around it allowed), or nothing
    with `problem` saying where and what is wrong. Nesting is capped at 64. */
std::optional<JsonValue> parseStrictJson (std::string_view text, std::string& problem);

} // namespace vx40::jobs
