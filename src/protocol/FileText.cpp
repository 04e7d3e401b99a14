#include "FileText.h"

#include <serial/TextConversion.h>

#include <juce_core/juce_core.h>

#include <string_view>
#include <vector>

namespace vx40::protocol
{

namespace
{
    juce::String fromDeviceBytes (const std::string& bytes)
    {
        // A zero byte ends the text.
        const auto length = std::min (bytes.find ('\0'), bytes.size());

        // UTF-8 by the strict rule: JUCE's own check lets overlong forms
        // through (C0 80, a zero that ends the text inside the string).
        if (serial::text::isValidUtf8 (std::string_view (bytes.data(), length)))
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
