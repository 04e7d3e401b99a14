#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vx40::ui
{

/**
    A text of several lines in a fixed place: wrapped by words as the
    window's questions are (wrapMessage), as many lines as the component's
    height holds, drawn inside its bounds and never past them. When the text
    does not fit whole, its last shown line ends in "..." and the tooltip
    holds the whole text.
*/
class WrappedText : public juce::Component,
                    public juce::SettableTooltipClient
{
public:
    WrappedText();

    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept    { return text; }

    void setFont (const juce::Font& newFont);
    void setTextColour (juce::Colour colour);

    /** The lines drawn now, as they are drawn ("..." ending a cut one). */
    const juce::StringArray& shownLines() const noexcept   { return shown; }

    /** True when some of the text is only in the tooltip. */
    bool isCut() const noexcept                     { return cut; }

    /** The height `lines` lines take in this font. */
    int heightForLines (int lines) const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void rewrap();

    juce::String text;
    juce::Font font { 13.0f };
    juce::Colour colour { juce::Colours::lightgrey };
    juce::StringArray shown;
    bool cut = false;
};

} // namespace vx40::ui
