// The answer parsing on arbitrary device answers: parseOpenHandle,
// parseConnectCount, locateTextReadData and hasResultLine.
//
// parseOpenHandle and parseConnectCount may throw std::out_of_range for a
// number too large for an int (the callers report that as an error); any other
// exception, a crash or a sanitizer report is a finding. Each result is
// checked against what the answer holds, and the two ways of reading a
// "CONNECT <n>" count are checked against each other.

#include "protocol/AnswerParsing.h"

#include "FuzzTarget.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace
{
    bool isDigit (char c)   { return c >= '0' && c <= '9'; }
    bool isSpace (char c)   { return c == ' ' || (c >= '\t' && c <= '\r'); }   // the regex's \s

    /** What "<keyword>\s+(\d+)" finds first: nothing, a value, or too large
        for an int (written out by hand, without a regex). */
    struct ModelNumber
    {
        bool found = false;
        bool tooLarge = false;
        long long value = 0;
    };

    ModelNumber modelFirstNumber (const std::string& answer, const std::string& keyword)
    {
        ModelNumber result;

        for (auto at = answer.find (keyword); at != std::string::npos; at = answer.find (keyword, at + 1))
        {
            auto pos = at + keyword.size();
            const auto spaceStart = pos;

            while (pos < answer.size() && isSpace (answer[pos]))
                ++pos;

            if (pos == spaceStart || pos == answer.size() || ! isDigit (answer[pos]))
                continue;

            result.found = true;

            for (; pos < answer.size() && isDigit (answer[pos]); ++pos)
            {
                result.value = result.value * 10 + (answer[pos] - '0');

                if (result.value > INT_MAX)
                {
                    result.tooLarge = true;
                    break;
                }
            }

            return result;
        }

        return result;
    }

    /** hasResultLine's documented meaning, written out directly. */
    bool modelHasResultLine (const std::string& answer, const std::string& word, std::size_t from)
    {
        for (auto start = from; start < answer.size();)
        {
            const auto lf = answer.find ('\n', start);
            if (lf == std::string::npos)
                return false;

            auto line = answer.substr (start, lf - start);
            if (! line.empty() && line.back() == '\r')
                line.pop_back();

            if (line == word)
                return true;

            start = lf + 1;
        }

        return false;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    const std::string answer (reinterpret_cast<const char*> (data), size);

    //==========================================================================
    const auto expectedHandle = modelFirstNumber (answer, "FSOPEN:");

    try
    {
        const int handle = parseOpenHandle (answer);
        FUZZ_CHECK (handle >= 0 || handle == -1);
        FUZZ_CHECK (! expectedHandle.tooLarge);
        FUZZ_CHECK (handle == (expectedHandle.found ? expectedHandle.value : -1));
    }
    catch (const std::out_of_range&)
    {
        FUZZ_CHECK (expectedHandle.tooLarge);
    }

    //==========================================================================
    const auto expectedCount = modelFirstNumber (answer, "CONNECT");
    std::optional<int> count;
    bool countTooLarge = false;

    try
    {
        count = parseConnectCount (answer);
        FUZZ_CHECK (! expectedCount.tooLarge);
        FUZZ_CHECK (count.has_value() == expectedCount.found);
        FUZZ_CHECK (! count.has_value() || (*count >= 0 && *count == expectedCount.value));
    }
    catch (const std::out_of_range&)
    {
        countTooLarge = true;
        FUZZ_CHECK (expectedCount.tooLarge);
    }

    //==========================================================================
    // Never throws (no try here: an exception ends the run as a crash).
    const auto located = locateTextReadData (answer);
    const auto connectAt = answer.find ("CONNECT");
    const bool lineComplete = connectAt != std::string::npos && answer.find ('\n', connectAt) != std::string::npos;

    FUZZ_CHECK (located.hasConnectLine == lineComplete);
    FUZZ_CHECK (located.dataStart <= answer.size());

    if (located.hasConnectLine)
    {
        // The data starts just after the line feed that ends the first CONNECT line.
        FUZZ_CHECK (located.dataStart == answer.find ('\n', connectAt) + 1);
    }
    else
    {
        FUZZ_CHECK (located.dataStart == 0);
        FUZZ_CHECK (! located.announcedSize.has_value());
    }

    if (located.announcedSize.has_value())
    {
        FUZZ_CHECK (*located.announcedSize >= 0);
        FUZZ_CHECK (*located.announcedSize <= (1LL << 40));

        // The first CONNECT has its count on its own line, so the binary read's
        // parser finds the same number there, or finds it too large for an int.
        if (*located.announcedSize <= INT_MAX)
        {
            FUZZ_CHECK (! countTooLarge);
            FUZZ_CHECK (count.has_value() && *count == *located.announcedSize);
        }
        else
        {
            FUZZ_CHECK (countTooLarge);
        }
    }

    //==========================================================================
    const std::size_t starts[] = { 0, located.dataStart, size / 2, size, size + 3,
                                   size > 0 ? data[size - 1] % (size + 1) : 0 };

    for (const auto from : starts)
        for (const char* word : { "OK", "ERROR" })
            FUZZ_CHECK (hasResultLine (answer, word, from) == modelHasResultLine (answer, word, from));

    return 0;
}
