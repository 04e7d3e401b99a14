/*
 * Walks a text once from front to back and writes escapes for what a terminal could act on. ASCII
 * bytes are decided on their own; other bytes go through sequenceLength, which either vouches for
 * a whole UTF-8 sequence or makes the single byte an escape. Nothing is dropped, so malformed
 * input stays recognisable.
 */
#include "VisibleText.h"

#include <cstdint>
#include <cstdio>

namespace vx40::jobs
{

namespace
{
    std::string hexEscape (const char* form, unsigned value)
    {
        char text[8];
        std::snprintf (text, sizeof text, form, value);
        return text;
    }

    /** The length of the well-formed UTF-8 sequence at `i` (RFC 3629: no
        overlong forms, no surrogates, nothing past U+10FFFF), or 0. */
    std::size_t sequenceLength (const std::string& s, std::size_t i, uint32_t& codePoint)
    {
        const auto byte = [&s] (std::size_t at) { return static_cast<uint8_t> (s[at]); };
        const auto lead = byte (i);

        std::size_t length = 0;
        uint32_t minimum = 0;

        // The lead byte gives the length and the top bits: e2 82 ac starts with 2, then becomes
        // 0x82 and 0x20ac in the loop below.
        if (lead >= 0xc2 && lead <= 0xdf)      { length = 2; codePoint = lead & 0x1fu; minimum = 0x80; }
        else if (lead >= 0xe0 && lead <= 0xef) { length = 3; codePoint = lead & 0x0fu; minimum = 0x800; }
        else if (lead >= 0xf0 && lead <= 0xf4) { length = 4; codePoint = lead & 0x07u; minimum = 0x10000; }
        else                                   return 0;

        // Checked before the loop, so that a sequence cut off at the end is not read past it.
        if (i + length > s.size())
            return 0;

        for (std::size_t k = 1; k < length; ++k)
        {
            if ((byte (i + k) & 0xc0) != 0x80)
                return 0;

            codePoint = (codePoint << 6) | (byte (i + k) & 0x3fu);
        }

        // The minimum catches overlong forms the lead byte lets through: e0 80 80 decodes to 0,
        // below 0x800.
        if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return 0;

        return length;
    }
}

std::string visibleText (const std::string& utf8)
{
    std::string shown;
    shown.reserve (utf8.size());

    for (std::size_t i = 0; i < utf8.size();)
    {
        const auto c = static_cast<uint8_t> (utf8[i]);

        if (c < 0x80)
        {
            switch (c)
            {
                case '\n': shown += "\\n"; break;
                case '\r': shown += "\\r"; break;
                default:
                    if ((c < 0x20 && c != '\t') || c == 0x7f)
                        shown += hexEscape ("\\x%02x", c);
                    else
                        shown += static_cast<char> (c);
            }

            ++i;
            continue;
        }

        uint32_t codePoint = 0;
        const auto length = sequenceLength (utf8, i, codePoint);

        if (length == 0)
        {
            shown += hexEscape ("\\x%02x", c);
            // Just one byte is skipped, so a good character after a broken lead survives: e2 41
            // shows as \xe2A.
            ++i;
            continue;
        }

        if (codePoint <= 0x9f)
            shown += hexEscape ("\\u%04x", codePoint);
        else
            shown.append (utf8, i, length);

        i += length;
    }

    return shown;
}

std::string visibleLines (const std::vector<std::string>& lines)
{
    std::string text;

    // Breaks inside a line are escaped first, so each entry gives exactly one line.
    for (const auto& line : lines)
        text += visibleText (line) + "\n";

    return text;
}

} // namespace vx40::jobs
