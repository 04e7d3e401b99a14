#include "FileText.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace vx40::protocol
{

namespace
{
    juce::String fromDeviceBytes (const std::string& bytes)
    {
        // A zero byte ends the text.
        const auto length = std::min (bytes.find ('\0'), bytes.size());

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

std::string extractFileText (const std::string& fileBytes)
{
    return (fromDeviceBytes (fileBytes)
                .trim()
                .replace ("\r\n", "\n")
                .replace ("\r", "\n")
            + "\n").toStdString();
}

} // namespace vx40::protocol
