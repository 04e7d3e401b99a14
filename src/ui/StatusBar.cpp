#include "StatusBar.h"

#include "ShownText.h"

#include "Colours.h"

namespace vx40::ui
{

StatusBar::StatusBar()
{
    label.setText ("Ready", juce::dontSendNotification);
    label.setColour (juce::Label::backgroundColourId, colours::statusLine);
    label.setColour (juce::Label::textColourId, colours::statusText);
    label.setTitle ("Status");

    cancelButton.setButtonText ("Cancel");
    cancelButton.setTooltip ("Stop the transfer (Esc)");
    cancelButton.setTitle ("Cancel transfer");
    cancelButton.setDescription ("Stops the running transfer");
    cancelButton.onClick = [this]
    {
        if (onCancel != nullptr)
            onCancel();
    };

    addAndMakeVisible (label);
    addChildComponent (cancelButton);   // shown only while a job runs
}

void StatusBar::setText (const juce::String& text)
{
    label.setText (shownText (text), juce::dontSendNotification);
    tooltipNote.clear();
    offerWholeText();
}

void StatusBar::setTooltipNote (const juce::String& note)
{
    tooltipNote = note;
    offerWholeText();
}

// A cause with its way out ("in use by ModemManager ...; the udev rule ...")
// is longer than the line: the line shows what fits, the tooltip the whole.
void StatusBar::offerWholeText()
{
    const auto room = label.getBorderSize().subtractedFrom (label.getLocalBounds()).getWidth();
    const auto fits = label.getFont().getStringWidthFloat (label.getText()) <= static_cast<float> (room);

    juce::StringArray tooltip;
    if (! fits)
        tooltip.add (label.getText());
    if (tooltipNote.isNotEmpty())
        tooltip.add (tooltipNote);

    label.setTooltip (tooltip.joinIntoString ("\n"));
}

juce::String StatusBar::getText() const
{
    return label.getText();
}

void StatusBar::showCancel (bool shown)
{
    cancelButton.setVisible (shown);

    if (! shown)
        cancelButton.setEnabled (true);   // ready for the next job
}

void StatusBar::setCancelEnabled (bool enabled)
{
    cancelButton.setEnabled (enabled);
}

void StatusBar::resized()
{
    auto area = getLocalBounds();
    label.setBounds (area);
    offerWholeText();

    // Cancel stands on the text's line, at its right end, a little inside it.
    cancelButton.setBounds (area.removeFromRight (84).withTrimmedRight (4).reduced (0, 2));
}

} // namespace vx40::ui
