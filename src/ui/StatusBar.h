#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vx40::ui
{

/**
    The window's bottom line: one line of text (what the last job came to, or
    how far the running one is) and, while a job runs, Cancel at its right end.
    A text longer than the line is offered whole as the line's tooltip, and so
    is a note about the text that the line itself has no room for.
*/
class StatusBar : public juce::Component
{
public:
    StatusBar();

    /** Shows `text`; a note about the text before goes with it. */
    void setText (const juce::String& text);
    juce::String getText() const;

    /** Puts `note` into the tooltip of the text shown now, below the text
        when that is offered whole, until the next setText(). */
    void setTooltipNote (const juce::String& note);

    /** Cancel is on offer only while a job runs. */
    void showCancel (bool shown);

    /** Cancel stays shown but greyed once the stop was asked for. */
    void setCancelEnabled (bool enabled);

    /** Cancel was pressed. */
    std::function<void()> onCancel;

    void resized() override;

private:
    void offerWholeText();

    juce::Label label;
    juce::TextButton cancelButton;
    juce::String tooltipNote;

    friend struct StatusBarProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusBar)
};

} // namespace vx40::ui
