#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    The window's bottom line: one line of text (what the last job came to, or
    how far the running one is) and, while a job runs, Cancel at its right end.
    A text longer than the line is offered whole as the line's tooltip.
*/
class StatusBar : public juce::Component
{
public:
    StatusBar();

    void setText (const juce::String& text);
    juce::String getText() const;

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

    friend struct StatusBarProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusBar)
};
