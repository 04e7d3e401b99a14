#pragma once

// Text from outside (a unit's answers, a bundle, a port name, a path) as the
// window shows it: control characters and bytes that are not UTF-8 written as
// visible escapes (jobs::visibleText), never obeyed or dropped. The status
// line, the unit dialog's rows and every question show their text through
// here. Made visible once, a text stays as it is when made visible again.

#include <juce_core/juce_core.h>

#include <string>

namespace vx40::ui
{

/** One line of UTF-8 bytes, as the window shows it: a line break in it too
    is shown as an escape. Bytes that are not UTF-8 show as \xNN. */
juce::String shownText (const std::string& utf8);

/** One line, already a juce::String. */
juce::String shownText (const juce::String& text);

/** A text of the program's own lines (a question, a row's outcome): its line
    breaks stay; each line is shown as shownText shows it. A name from outside
    that goes into such a text is made visible with shownText first, so that a
    line break in it stays within its line. */
juce::String shownLines (const juce::String& text);

} // namespace vx40::ui
