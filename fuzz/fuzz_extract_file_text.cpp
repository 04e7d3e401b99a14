// extractFileText on arbitrary list files, as a device may hold them.
//
// Always: the text ends with exactly one LF, holds no CR, has no white space
// at either end, and is never longer (in characters) than the file plus the
// final LF. For plain ASCII files the text is also compared with a
// straightforward model of the documented rules.

#include "protocol/FileText.h"

#include "FuzzTarget.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vx40::fuzz
{

namespace
{
    bool isAsciiSpace (char c)   { return c == ' ' || (c >= '\t' && c <= '\r'); }

    std::string replaceAll (std::string text, const std::string& from, const std::string& to)
    {
        std::string out;
        std::size_t pos = 0;

        for (auto hit = text.find (from); hit != std::string::npos; hit = text.find (from, pos))
        {
            out.append (text, pos, hit - pos);
            out += to;
            pos = hit + from.size();
        }

        out.append (text, pos, std::string::npos);
        return out;
    }

    /** The editor's text for an all-ASCII body: up to a zero byte, trimmed, CR LF and CR as LF, one final LF. */
    std::string modelText (std::string body)
    {
        body = body.substr (0, body.find ('\0'));

        auto first = body.begin();
        auto last = body.end();

        while (first != last && isAsciiSpace (*first))
            ++first;

        while (last != first && isAsciiSpace (*(last - 1)))
            --last;

        const std::string trimmed (first, last);
        return replaceAll (replaceAll (trimmed, "\r\n", "\n"), "\r", "\n") + "\n";
    }
}

} // namespace vx40::fuzz

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    using namespace vx40;
    using namespace vx40::fuzz;

    const std::string body (reinterpret_cast<const char*> (data), size);

    const auto utf8 = protocol::extractFileText (body);
    const auto text = juce::String::fromUTF8 (utf8.data(), (int) utf8.size());

    FUZZ_CHECK (text.isNotEmpty());
    FUZZ_CHECK (text.getLastCharacter() == '\n');
    FUZZ_CHECK (! text.containsChar ('\r'));
    FUZZ_CHECK (text.length() <= (int) size + 1);

    if (text.length() > 1)
    {
        // Only the final LF may be white space at either end.
        FUZZ_CHECK (! isAsciiSpace (utf8.front()));
        FUZZ_CHECK (! isAsciiSpace (utf8[utf8.size() - 2]));
    }

    const bool ascii = std::all_of (body.begin(), body.end(), [] (char c) { return (unsigned char) c < 0x80; });

    if (ascii)
        FUZZ_CHECK (utf8 == modelText (body));

    return 0;
}
