/*
 * Passes text through jobs::visibleText, whole or, in shownLines, line by line so that its line
 * breaks survive.
 */
#include "ShownText.h"

#include <jobs/VisibleText.h>

namespace vx40::ui
{

juce::String shownText (const std::string& utf8)
{
    const auto shown = jobs::visibleText (utf8);
    return juce::String::fromUTF8 (shown.data(), static_cast<int> (shown.size()));
}

juce::String shownText (const juce::String& text)
{
    return shownText (text.toStdString());
}

juce::String shownLines (const juce::String& text)
{
    juce::String shown;
    int start = 0;

    for (;;)
    {
        const auto end = text.indexOfChar (start, '\n');
        // After the last break the rest may be empty: "a\n" gives "a", then "", which keeps the
        // final break.
        shown += shownText (text.substring (start, end < 0 ? text.length() : end));

        if (end < 0)
            return shown;

        shown += "\n";
        start = end + 1;
    }
}

} // namespace vx40::ui
