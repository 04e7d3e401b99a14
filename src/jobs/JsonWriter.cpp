/*
 * Turns values into JSON text and joins them by plain string appending, with no tree of values
 * kept in between. A value is first made into finished JSON by jsonString, jsonSeconds or
 * std::to_string; JsonObject::member and JsonArray::element then put it after what is there, with
 * a separator if needed. The outer braces and brackets are added only in text(), so an object can
 * still grow or be merged after it has been read.
 */
#include "JsonWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vx40::jobs
{

namespace
{
    const char* const replacementCharacter = "\xEF\xBF\xBD";   // U+FFFD in UTF-8

    /** The length of the well-formed UTF-8 sequence that starts at `at`, or 0
        when none does (the ranges of the Unicode standard's table 3-7: no
        overlong forms, no surrogates, nothing past U+10FFFF). */
    std::size_t utf8SequenceLength (std::string_view text, std::size_t at)
    {
        // Plain char may be signed, and a byte such as 0xC3 would then compare as negative and
        // miss every range below.
        const auto byte = [&text] (std::size_t i) { return static_cast<unsigned char> (text[i]); };
        const auto lead = byte (at);
        const auto left = text.size() - at;

        // The bounds test comes first, so a sequence cut off by the end of the text is refused
        // without reading past it.
        const auto continuation = [&] (std::size_t i, unsigned char low = 0x80, unsigned char high = 0xBF)
        {
            return at + i < text.size() && byte (at + i) >= low && byte (at + i) <= high;
        };

        // 0xC0 and 0xC1 are left out as leads: they could only encode values below U+0080, which
        // take one byte.
        if (lead >= 0xC2 && lead <= 0xDF)
            return left >= 2 && continuation (1) ? 2 : 0;

        if (lead >= 0xE0 && lead <= 0xEF)
        {
            // After 0xE0 a second byte below 0xA0 would give at most U+07FF, which fits in two
            // bytes.
            const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
            const unsigned char high = lead == 0xED ? 0x9F : 0xBF;   // 0xED 0xA0..: surrogates
            return left >= 3 && continuation (1, low, high) && continuation (2) ? 3 : 0;
        }

        if (lead >= 0xF0 && lead <= 0xF4)
        {
            // 0xF0 0x8F would stay below U+10000, and 0xF4 0x90 would start at U+110000.
            const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
            return left >= 4 && continuation (1, low, high) && continuation (2) && continuation (3) ? 4 : 0;
        }

        return 0;
    }
}

std::string jsonString (std::string_view utf8)
{
    std::string out;
    out.reserve (utf8.size() + 2);
    out += '"';

    for (std::size_t i = 0; i < utf8.size();)
    {
        const auto c = static_cast<unsigned char> (utf8[i]);

        if (c >= 0x80)
        {
            const auto length = utf8SequenceLength (utf8, i);

            if (length == 0)
            {
                out += replacementCharacter;   // one byte that starts no sequence, or a sequence cut short
                // Only one byte is skipped, so good text after a cut sequence survives: E2 82 41
                // gives two replacement characters, then "A".
                ++i;
            }
            else
            {
                out.append (utf8.substr (i, length));
                i += length;
            }

            continue;
        }

        switch (c)
        {
            case '"':  out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20)
                {
                    char escape[8];
                    std::snprintf (escape, sizeof escape, "\\u%04x", static_cast<unsigned> (c));
                    out += escape;
                }
                else
                {
                    out += static_cast<char> (c);
                }
        }

        ++i;
    }

    out += '"';
    return out;
}

std::string jsonSeconds (double seconds)
{
    // In whole milliseconds, printed as integers: no locale's decimal comma
    // (printf's "%.3f" takes it), no float digits left over from the rounding,
    // and no overflow of the integer for a clock gone wrong.
    constexpr double limit = 3600.0 * 1e6;
    // NaN is tested first because std::clamp would hand it through to llround; infinities end at
    // the limit.
    const auto bounded = std::isnan (seconds) ? 0.0 : std::clamp (seconds, -limit, limit);
    const auto milliseconds = std::llround (bounded * 1000.0);
    const auto whole = milliseconds / 1000;
    // The remainder takes the dividend's sign: -1500 gives -1 and -500, so both parts are negated
    // for printing.
    const auto fraction = milliseconds % 1000;

    char text[48];
    // The sign comes from the total, since the whole part can lose it: -0.25 gives 0 and -250,
    // printed "-0.250".
    std::snprintf (text, sizeof text, "%s%lld.%03lld", milliseconds < 0 ? "-" : "",
                   whole < 0 ? -whole : whole, fraction < 0 ? -fraction : fraction);
    return text;
}

// `json` goes in unescaped, so it must already be one complete JSON value. Keys aren't compared:
// the same key added twice appears twice.
JsonObject& JsonObject::member (std::string_view key, std::string_view json)
{
    if (! members.empty())
        members += ", ";

    members += jsonString (key);
    members += ": ";
    members.append (json);
    return *this;
}

JsonObject& JsonObject::add (std::string_view key, std::string_view utf8)   { return member (key, jsonString (utf8)); }
JsonObject& JsonObject::add (std::string_view key, int64_t number)         { return member (key, std::to_string (number)); }
JsonObject& JsonObject::add (std::string_view key, uint64_t number)        { return member (key, std::to_string (number)); }
JsonObject& JsonObject::add (std::string_view key, bool value)             { return member (key, value ? "true" : "false"); }
JsonObject& JsonObject::addNull (std::string_view key)                     { return member (key, "null"); }
JsonObject& JsonObject::addSeconds (std::string_view key, double seconds)  { return member (key, jsonSeconds (seconds)); }
// The nested object's text is copied now; members added to it later don't show here.
JsonObject& JsonObject::add (std::string_view key, const JsonObject& object)  { return member (key, object.text()); }
JsonObject& JsonObject::add (std::string_view key, const JsonArray& array)    { return member (key, array.text()); }

JsonObject& JsonObject::addMembers (const JsonObject& more)
{
    if (! more.members.empty())
        members += (members.empty() ? "" : ", ") + more.members;

    return *this;
}

std::string JsonObject::text() const
{
    return "{" + members + "}";
}

//==============================================================================
JsonArray& JsonArray::element (std::string_view json)
{
    // Empty means no element yet, as even an empty string or object adds two characters.
    if (! elements.empty())
        elements += spacing == JsonSpacing::spaced ? ", " : ",";

    elements.append (json);
    return *this;
}

JsonArray& JsonArray::add (const JsonObject& object)   { return element (object.text()); }
JsonArray& JsonArray::add (std::string_view utf8)      { return element (jsonString (utf8)); }

std::string JsonArray::text() const
{
    return "[" + elements + "]";
}

} // namespace vx40::jobs
