#include "AnswerParsing.h"

#include <regex>

namespace
{
    const std::regex& openHandlePattern()
    {
        static const std::regex pattern ("FSOPEN:\\s+(\\d+)");
        return pattern;
    }

    const std::regex& connectCountPattern()
    {
        static const std::regex pattern ("CONNECT\\s+(\\d+)");
        return pattern;
    }

    std::optional<int> firstNumber (const std::string& answer, const std::regex& pattern)
    {
        std::smatch match;

        if (! std::regex_search (answer, match, pattern) || match.size() < 2 || ! match[1].matched)
            return std::nullopt;

        return std::stoi (match[1].str(), nullptr, 10);
    }
}

bool answerContains (const std::string& answer, const char* word)
{
    return answer.find (word) != std::string::npos;
}

int parseOpenHandle (const std::string& answer)
{
    return firstNumber (answer, openHandlePattern()).value_or (-1);
}

std::optional<int> parseConnectCount (const std::string& answer)
{
    return firstNumber (answer, connectCountPattern());
}

TextReadAnswer locateTextReadData (const std::string& answer)
{
    TextReadAnswer result;

    const auto connect = answer.find ("CONNECT");
    if (connect == std::string::npos)
        return result;

    const auto lineEnd = answer.find ('\n', connect);
    if (lineEnd == std::string::npos)
        return result;   // the CONNECT line itself has not arrived whole yet

    result.hasConnectLine = true;
    result.dataStart = lineEnd + 1;

    // "CONNECT", white space, digits: the same shape as the binary read's count,
    // but limited to this line and never throwing.
    auto pos = connect + 7;
    const auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };

    if (pos < lineEnd && isSpace (answer[pos]))
    {
        while (pos < lineEnd && isSpace (answer[pos]))
            ++pos;

        long long count = 0;
        bool anyDigit = false;

        while (pos < lineEnd && answer[pos] >= '0' && answer[pos] <= '9')
        {
            anyDigit = true;
            count = std::min (count * 10 + (answer[pos] - '0'), 1LL << 40);
            ++pos;
        }

        if (anyDigit)
            result.announcedSize = count;
    }

    return result;
}

bool hasResultLine (const std::string& answer, const char* word, std::size_t from)
{
    const std::string text (word);
    auto lineStart = from;

    while (lineStart < answer.size())
    {
        const auto lineEnd = answer.find ('\n', lineStart);
        if (lineEnd == std::string::npos)
            return false;   // a line is a result only once its line feed has arrived

        auto length = lineEnd - lineStart;
        if (length > 0 && answer[lineEnd - 1] == '\r')
            --length;

        if (answer.compare (lineStart, length, text) == 0)
            return true;

        lineStart = lineEnd + 1;
    }

    return false;
}
