#include "UnitApplyRow.h"

#include "ShownText.h"

namespace vx40::ui
{

namespace
{
    const juce::Colour failedText { 0xFFFF8A80 };    // light red on the dark background
    const juce::Colour appliedText { 0xFFB9F6CA };   // light green likewise
}

namespace
{
    /** The usual bar, with its text in white: the look's own text colour is one
        between the track's and the fill's, which reads poorly on both. */
    struct BarLook final : public juce::LookAndFeel_V4
    {
        void drawProgressBar (juce::Graphics& g, juce::ProgressBar& progressBar, int width, int height,
                              double progress, const juce::String& text) override
        {
            juce::LookAndFeel_V4::drawProgressBar (g, progressBar, width, height, progress, {});

            g.setColour (juce::Colours::white);
            g.setFont ((float) height * 0.6f);
            g.drawText (text, 0, 0, width, height, juce::Justification::centred, false);
        }
    };
}

UnitApplyRow::UnitApplyRow (jobs::Target targetToUse, bool ticked)
    : portTarget (std::move (targetToUse))
{
    const auto shown = shownText (juce::String (portTarget.displayName.c_str()));

    tick.setToggleState (ticked, juce::dontSendNotification);
    tick.setTitle ("Apply to " + shown);
    tick.onClick = [this] { if (onTickChanged != nullptr) onTickChanged(); };

    name.setText (shown, juce::dontSendNotification);
    name.setTooltip (shownText (juce::String (portTarget.portName.c_str())));

    // The bar shows what its text says; the percentage alone would not tell the file.
    bar.setPercentageDisplay (false);
    bar.setTextToDisplay ({});

    // The default look's fill is barely darker than its track on the window's
    // dark blue: a clear blue on a grey track instead, with its text in white.
    barLook = std::make_unique<BarLook>();
    bar.setLookAndFeel (barLook.get());
    bar.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xFF34424D));
    bar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xFF1F5FAE));

    outcome.setJustificationType (juce::Justification::topLeft);
    outcome.setFont (juce::Font (13.0f));
    outcome.setMinimumHorizontalScale (1.0f);

    for (auto* child : std::initializer_list<juce::Component*> { &tick, &name, &bar, &outcome })
        addAndMakeVisible (child);
}

UnitApplyRow::~UnitApplyRow()
{
    bar.setLookAndFeel (nullptr);
}

void UnitApplyRow::prepareForRun()
{
    progress = 0.0;
    showOnBar (isTicked() ? "Waiting" : "");
    outcome.setColour (juce::Label::textColourId, juce::Colours::lightgrey);
    outcome.setText (isTicked() ? juce::String() : juce::String ("Not applied (not ticked)"), juce::dontSendNotification);
}

void UnitApplyRow::showProgress (double fraction, const juce::String& actionNow)
{
    progress = juce::jlimit (0.0, 1.0, fraction);
    showOnBar (actionNow);
}

void UnitApplyRow::showOutcome (const juce::String& text, bool succeeded)
{
    if (succeeded)
        progress = 1.0;

    showOnBar (succeeded ? "Done" : "Failed");
    outcome.setColour (juce::Label::textColourId, succeeded ? appliedText : failedText);
    outcome.setText (shownLines (text), juce::dontSendNotification);
}

void UnitApplyRow::showOnBar (const juce::String& text)
{
    action = shownText (text);
    bar.setTextToDisplay (action);
    bar.repaint();
}

void UnitApplyRow::resized()
{
    auto area = getLocalBounds();
    auto top = area.removeFromTop (24);

    tick.setBounds (top.removeFromLeft (28));
    bar.setBounds (top.removeFromRight (200).reduced (0, 3));
    top.removeFromRight (8);
    name.setBounds (top);

    area.removeFromLeft (28);
    outcome.setBounds (area);
}

} // namespace vx40::ui
