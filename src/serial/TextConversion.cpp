/*
 * Converts between wide strings and UTF-8 one code point at a time. Wide input is read by one
 * shared loop, whose callback decides whether an invalid unit ends the conversion or becomes
 * U+FFFD. The opposite direction decodes each sequence strictly and replaces what fails, while the
 * validity check applies the same limits but stops at the first fault. The width of wchar_t, known
 * at compile time, decides whether surrogate pairs are joined and split.
 */
#include "TextConversion.h"

#include <cstdint>

#include <type_traits>

namespace vx40::serial::text
{

namespace
{
    constexpr char32_t replacement = 0xFFFD;
    constexpr bool wideIsUtf16 = sizeof (wchar_t) == 2;

    bool isSurrogate (char32_t c)       { return c >= 0xD800 && c <= 0xDFFF; }
    bool isHighSurrogate (char32_t c)   { return c >= 0xD800 && c <= 0xDBFF; }
    bool isLowSurrogate (char32_t c)    { return c >= 0xDC00 && c <= 0xDFFF; }

    // Does no checking of its own: callers pass a valid code point or the replacement. The lead
    // byte carries the length and the top bits, each later byte six more: U+00E9 becomes C3 A9.
    void appendUtf8 (std::string& out, char32_t c)
    {
        if (c < 0x80)
        {
            out += static_cast<char> (c);
        }
        else if (c < 0x800)
        {
            out += static_cast<char> (0xC0 | (c >> 6));
            out += static_cast<char> (0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += static_cast<char> (0xE0 | (c >> 12));
            out += static_cast<char> (0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char> (0x80 | (c & 0x3F));
        }
        else
        {
            out += static_cast<char> (0xF0 | (c >> 18));
            out += static_cast<char> (0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char> (0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char> (0x80 | (c & 0x3F));
        }
    }

    void appendWide (std::wstring& out, char32_t c)
    {
        if (wideIsUtf16 && c >= 0x10000)
        {
            // The 20 bits left after the subtraction are split in halves: U+1F600 gives 0xF600,
            // hence D83D and DE00.
            c -= 0x10000;
            out += static_cast<wchar_t> (0xD800 + (c >> 10));
            out += static_cast<wchar_t> (0xDC00 + (c & 0x3FF));
            return;
        }

        out += static_cast<wchar_t> (c);
    }

    /** The character starting at `i` (moved past it), or nothing for a code
        unit that is no Unicode character (moved past that one unit). */
    bool nextCharacter (const std::wstring& in, std::size_t& i, char32_t& c)
    {
        // Going through the unsigned type of the same width keeps a negative wchar_t from being
        // sign-extended; a 32-bit one becomes a huge value that the range check below rejects.
        c = static_cast<char32_t> (static_cast<std::make_unsigned_t<wchar_t>> (in[i++]));

        if (wideIsUtf16 && isHighSurrogate (c) && i < in.size())
        {
            const auto low = static_cast<char32_t> (static_cast<std::make_unsigned_t<wchar_t>> (in[i]));

            if (isLowSurrogate (low))
            {
                // The second unit is consumed only once it is known to be a low surrogate;
                // otherwise it stays to be read as a character of its own.
                ++i;
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                return true;
            }
        }

        // A surrogate that reaches this point has no partner. With 32-bit wchar_t even a high and
        // low one in a row are both refused, since pairs belong to UTF-16 only.
        return c <= 0x10FFFF && ! isSurrogate (c);
    }

    // The callback gets the output so far and returns whether to go on; it may append a substitute
    // first.
    template <typename OnInvalid>
    bool convert (const std::wstring& in, std::string& out, OnInvalid&& onInvalid)
    {
        out.clear();
        // A lower bound for a full conversion, as each unit yields at least one byte; other than
        // ASCII text may make the string grow.
        out.reserve (in.size());

        for (std::size_t i = 0; i < in.size();)
        {
            char32_t c = 0;
            const bool valid = nextCharacter (in, i, c);

            if (valid)
                appendUtf8 (out, c);
            else if (! onInvalid (out))
                return false;
        }

        return true;
    }
}

bool wideToUtf8 (const std::wstring& in, std::string& out)
{
    // NUL is a valid code point that the conversion would let through, so it is refused
    // separately, before `out` is touched.
    if (in.find (L'\0') != std::wstring::npos)
        return false;

    return convert (in, out, [] (std::string&) { return false; });
}

std::string toUtf8 (const std::wstring& in)
{
    std::string out;
    convert (in, out, [] (std::string& text) { appendUtf8 (text, replacement); return true; });
    return out;
}

std::wstring utf8ToWide (const std::string& in)
{
    std::wstring out;
    const auto size = in.size();
    std::size_t i = 0;

    while (i < size)
    {
        const auto lead = static_cast<unsigned char> (in[i]);
        char32_t c = 0;
        std::size_t extra = 0;
        // The smallest code point that needs this sequence length; anything below it is an
        // overlong form.
        char32_t minimum = 0;

        // The lead byte's high bits give the length, and the mask keeps its payload bits. Stray
        // continuation bytes (80 to BF) and F8 to FF match no case and are replaced one by one.
        if (lead < 0x80)            { c = lead;        extra = 0; minimum = 0; }
        else if ((lead >> 5) == 6)  { c = lead & 0x1F; extra = 1; minimum = 0x80; }
        else if ((lead >> 4) == 14) { c = lead & 0x0F; extra = 2; minimum = 0x800; }
        else if ((lead >> 3) == 30) { c = lead & 0x07; extra = 3; minimum = 0x10000; }
        else                        { appendWide (out, replacement); ++i; continue; }

        // The last byte of the sequence must lie inside the input, so the loop below never reads
        // past the end.
        bool wellFormed = i + extra < size;

        for (std::size_t k = 1; wellFormed && k <= extra; ++k)
        {
            const auto next = static_cast<unsigned char> (in[i + k]);

            if ((next >> 6) != 2)
                wellFormed = false;
            else
                c = (c << 6) | (next & 0x3F);
        }

        if (! wellFormed || c < minimum || c > 0x10FFFF || isSurrogate (c))
        {
            appendWide (out, replacement);
            // Skips the lead byte only, so that a good character after a broken sequence survives:
            // E2 82 41 gives two U+FFFD and then "A".
            ++i;
            continue;
        }

        appendWide (out, c);
        i += extra + 1;
    }

    return out;
}

// Empty input is valid, and so is a NUL byte, unlike in wideToUtf8.
bool isValidUtf8 (std::string_view bytes)
{
    std::size_t i = 0;

    while (i < bytes.size())
    {
        const auto c = static_cast<unsigned char> (bytes[i]);

        if (c < 0x80)
        {
            ++i;
            continue;
        }

        std::size_t length = 0;
        uint32_t code = 0, least = 0;

        if ((c & 0xE0) == 0xC0)      { length = 2; code = c & 0x1F; least = 0x80; }
        else if ((c & 0xF0) == 0xE0) { length = 3; code = c & 0x0F; least = 0x800; }
        else if ((c & 0xF8) == 0xF0) { length = 4; code = c & 0x07; least = 0x10000; }
        else                         return false;

        // Checked before any continuation byte is read, since a string_view need not have a
        // terminator after its end.
        if (i + length > bytes.size())
            return false;

        for (std::size_t k = 1; k < length; ++k)
        {
            const auto next = static_cast<unsigned char> (bytes[i + k]);

            if ((next & 0xC0) != 0x80)
                return false;

            // Each step adds six bits: E2 82 AC goes from 0x2 over 0x82 to 0x20AC.
            code = (code << 6) | (next & 0x3F);
        }

        // These can only be judged on the finished value: C0 80 has the right bit patterns but
        // decodes to 0, below the 0x80 that two bytes must reach.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;

        i += length;
    }

    return true;
}

} // namespace vx40::serial::text
