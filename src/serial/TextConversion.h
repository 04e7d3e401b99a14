#pragma once

// Port names travel through the program as wide strings, UTF-32 where
// wchar_t has 32 bits (Linux); paths, sysfs strings and command lines there
// are UTF-8 bytes. These two conversions are all the POSIX code needs, and
// everything that names a port on such a system uses them, so that a path
// typed in names the same file the port list names. (Windows hands its UTF-16
// names to the system as they are.)

#include <string>

namespace vx40::serial
{

namespace text
{

/** UTF-8 bytes of a UTF-32 wide string. False (and `out` unspecified) for a
    code unit that is not a Unicode scalar value, or for an embedded NUL. */
inline bool wideToUtf8 (const std::wstring& in, std::string& out)
{
    out.clear();

    for (const wchar_t unit : in)
    {
        const auto c = static_cast<unsigned long> (unit);

        if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;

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

    return true;
}

/** The wide string of UTF-8 bytes. A byte that does not start a well-formed
    sequence becomes U+FFFD, so a broken USB string still shows up readably. */
inline std::wstring utf8ToWide (const std::string& in)
{
    std::wstring out;
    const auto size = in.size();
    std::size_t i = 0;

    while (i < size)
    {
        const auto lead = static_cast<unsigned char> (in[i]);
        unsigned long c = 0;
        std::size_t extra = 0;
        unsigned long minimum = 0;

        if (lead < 0x80)            { c = lead;        extra = 0; minimum = 0; }
        else if ((lead >> 5) == 6)  { c = lead & 0x1F; extra = 1; minimum = 0x80; }
        else if ((lead >> 4) == 14) { c = lead & 0x0F; extra = 2; minimum = 0x800; }
        else if ((lead >> 3) == 30) { c = lead & 0x07; extra = 3; minimum = 0x10000; }
        else                        { out += L'\uFFFD'; ++i; continue; }

        bool wellFormed = true;

        for (std::size_t k = 1; wellFormed && k <= extra; ++k)
        {
            if (i + k >= size)
            {
                wellFormed = false;
                break;
            }

            const auto next = static_cast<unsigned char> (in[i + k]);

            if ((next >> 6) != 2)
                wellFormed = false;
            else
                c = (c << 6) | (next & 0x3F);
        }

        if (! wellFormed || c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        {
            out += L'\uFFFD';
            ++i;
            continue;
        }

        out += static_cast<wchar_t> (c);
        i += extra + 1;
    }

    return out;
}

} // namespace

} // namespace vx40::serial
