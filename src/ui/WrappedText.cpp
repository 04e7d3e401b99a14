/*
 * Keeps a text wrapped to a component's size and draws only the lines that fit. Changes of text,
 * font or size go through rewrap(), which rebuilds the shown lines, the cut flag and the tooltip
 * and then asks for a repaint. paint() does no wrapping of its own and relies on those lines being
 * current. A new colour moves no line, so it only repaints.
 */
#include "WrappedText.h"

#include "Questions.h"

namespace vx40::ui
{

namespace
{
    const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

    int lineHeightOf (const juce::Font& font)
    {
        // Rounded up to whole pixels: for height 13, 13 * 1.15 = 14.95 gives 15, so a component 40
        // high holds two lines.
        return (int) std::ceil (font.getHeight() * 1.15f);
    }
}

WrappedText::WrappedText()
{
    setInterceptsMouseClicks (true, false);   // for the tooltip
}

void WrappedText::setText (const juce::String& newText)
{
    if (newText == text)
        return;

    text = newText;
    rewrap();
}

void WrappedText::setFont (const juce::Font& newFont)
{
    font = newFont;
    rewrap();
}

void WrappedText::setTextColour (juce::Colour newColour)
{
    colour = newColour;
    repaint();
}

int WrappedText::heightForLines (int lines) const
{
    return lines * lineHeightOf (font);
}

void WrappedText::resized()
{
    rewrap();
}

void WrappedText::rewrap()
{
    shown.clear();
    cut = false;

    const auto width = (float) getWidth() - 2.0f;

    if (text.isNotEmpty() && width > 0)
    {
        auto lines = wrapMessage (text, font, width);
        // Never less than one, even in a component lower than a line, so that index room - 1 below
        // is valid.
        const auto room = juce::jmax (1, getHeight() / lineHeightOf (font));

        if (lines.size() > room)
        {
            cut = true;
            lines.removeRange (room, lines.size() - room);

            // The last line shown gives up its end for the mark that more follows.
            auto& last = lines.getReference (room - 1);
            while (last.isNotEmpty() && font.getStringWidthFloat (last + ellipsis) > width)
                last = last.dropLastCharacters (1);
            last = last.trimEnd() + ellipsis;
        }

        shown = lines;
    }

    setTooltip (cut ? text : juce::String());
    repaint();
}

void WrappedText::paint (juce::Graphics& g)
{
    g.setColour (colour);
    g.setFont (font);

    auto area = getLocalBounds();
    for (const auto& line : shown)
        g.drawText (line, area.removeFromTop (lineHeightOf (font)), juce::Justification::centredLeft, false);
}

} // namespace vx40::ui
