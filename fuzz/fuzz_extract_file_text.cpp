// extractFileText on arbitrary device answers.
//
// Always: the text ends with exactly one LF, holds no CR, has no white space
// at either end, is "\n" when there is no complete CONNECT line, and is never
// longer (in characters) than the answer plus the final LF.
// For answers whose file bytes are plain ASCII the text is also compared with
// a straightforward model of the documented rules.

#include "protocol/AnswerParsing.h"
#include "protocol/FileText.h"

#include "FuzzTarget.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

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

    /** The file's bytes by the documented rules: the announced count (as far
        as the answer reaches), or without a count everything before the last
        line that is exactly "OK" (to the end when there is none). */
    std::string modelBody (const std::string& answer, const TextReadAnswer& located)
    {
        const auto rest = answer.substr (located.dataStart);

        if (located.announcedSize.has_value())
            return rest.substr (0, (std::size_t) std::min<long long> (*located.announcedSize, (long long) rest.size()));

        std::size_t end = rest.size();

        for (std::size_t start = 0; start < rest.size();)
        {
            const auto lf = rest.find ('\n', start);
            auto line = rest.substr (start, lf == std::string::npos ? std::string::npos : lf - start);

            if (! line.empty() && line.back() == '\r')
                line.pop_back();

            if (line == "OK")
                end = start;

            if (lf == std::string::npos)
                break;

            start = lf + 1;
        }

        return rest.substr (0, end);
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

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    const std::string answer (reinterpret_cast<const char*> (data), size);

    const auto text = extractFileText (answer);
    const auto utf8 = text.toStdString();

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

    const auto located = locateTextReadData (answer);

    if (! located.hasConnectLine)
    {
        FUZZ_CHECK (utf8 == "\n");
        return 0;
    }

    const auto body = modelBody (answer, located);
    const bool ascii = std::all_of (body.begin(), body.end(), [] (char c) { return (unsigned char) c < 0x80; });

    if (ascii)
        FUZZ_CHECK (utf8 == modelText (body));

    return 0;
}
