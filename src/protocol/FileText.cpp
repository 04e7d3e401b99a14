#include "FileText.h"

#include "AnswerParsing.h"

#include <vector>

std::string fileBytesOfTextRead (const std::string& answer)
{
    const auto located = locateTextReadData (answer);

    if (! located.hasConnectLine)
        return {};

    if (located.announcedSize.has_value())
    {
        const auto available = answer.size() - located.dataStart;
        const auto size = static_cast<std::size_t> (std::min<long long> (*located.announcedSize, (long long) available));
        return answer.substr (located.dataStart, size);
    }

    // No count: everything up to the final line that is exactly "OK".
    auto end = answer.size();
    auto lineStart = located.dataStart;

    while (lineStart < answer.size())
    {
        auto lineEnd = answer.find ('\n', lineStart);
        const auto next = lineEnd == std::string::npos ? answer.size() : lineEnd + 1;
        if (lineEnd == std::string::npos)
            lineEnd = answer.size();

        auto length = lineEnd - lineStart;
        if (length > 0 && answer[lineStart + length - 1] == '\r')
            --length;

        if (answer.compare (lineStart, length, "OK") == 0)
            end = lineStart;

        lineStart = next;
    }

    return answer.substr (located.dataStart, end - located.dataStart);
}

namespace
{
    juce::String fromDeviceBytes (const std::string& bytes)
    {
        // A zero byte ends the text.
        const auto length = bytes.find ('\0') == std::string::npos ? bytes.size() : bytes.find ('\0');

        if (juce::CharPointer_UTF8::isValidString (bytes.data(), (int) length))
            return juce::String::fromUTF8 (bytes.data(), (int) length);

        // Not UTF-8: show the bytes as Latin-1 rather than lose the list.
        std::vector<juce::juce_wchar> wide (bytes.begin(), bytes.begin() + (std::ptrdiff_t) length);
        for (auto& c : wide)
            c &= 0xFF;
        wide.push_back (0);
        return juce::String (juce::CharPointer_UTF32 (wide.data()));
    }
}

juce::String extractFileText (const std::string& answer)
{
    return phoneListText (fileBytesOfTextRead (answer));
}

juce::String phoneListText (const std::string& fileBytes)
{
    return fromDeviceBytes (fileBytes)
               .trim()
               .replace ("\r\n", "\n")
               .replace ("\r", "\n")
           + "\n";
}
