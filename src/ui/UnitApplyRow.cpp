#include "UnitApplyRow.h"

#include "ShownText.h"

namespace vx40::ui
{

namespace
{
    const juce::Colour failedText { 0xFFFF8A80 };    // light red on the dark background
    const juce::Colour appliedText { 0xFFB9F6CA };   // light green likewise
    const juce::Colour quietText { 0xFFB0BEC5 };     // what the unit said of itself

    const char* const unpluggedNote = "Unplugged: its port has gone from the system";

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

    juce::String said (const std::optional<std::string>& value)
    {
        return value.has_value() && ! value->empty() ? shownText (*value) : juce::String ("unknown");
    }
}

UnitApplyRow::UnitApplyRow (jobs::Target targetToUse, bool ticked)
    : portTarget (std::move (targetToUse))
{
    tick.setToggleState (ticked, juce::dontSendNotification);
    tick.onClick = [this] { if (onTickChanged != nullptr) onTickChanged(); };
    showName();

    identity.setFont (juce::Font (12.0f));
    identity.setColour (juce::Label::textColourId, quietText);
    identity.setMinimumHorizontalScale (1.0f);
    identity.setBorderSize ({});   // its text starts where the outcome's does

    // The bar shows what its text says; the percentage alone would not tell the file.
    bar.setPercentageDisplay (false);
    bar.setTextToDisplay ({});

    // The default look's fill is barely darker than its track on the window's
    // dark blue: a clear blue on a grey track instead, with its text in white.
    barLook = std::make_unique<BarLook>();
    bar.setLookAndFeel (barLook.get());
    bar.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xFF34424D));
    bar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xFF1F5FAE));

    outcome.setFont (juce::Font (13.0f));

    for (auto* child : std::initializer_list<juce::Component*> { &tick, &name, &identity, &bar, &outcome })
        addAndMakeVisible (child);
}

UnitApplyRow::~UnitApplyRow()
{
    bar.setLookAndFeel (nullptr);
}

void UnitApplyRow::showName()
{
    const auto shown = shownText (juce::String (portTarget.displayName.c_str()));

    name.setText (unplugged ? shown + juce::String::fromUTF8 (" \xe2\x80\x94 unplugged") : shown, juce::dontSendNotification);
    name.setTooltip (shownText (juce::String (portTarget.portName.c_str())));
    name.setColour (juce::Label::textColourId, unplugged ? juce::Colours::grey : juce::Colours::white);
    tick.setTitle ("Apply to " + shown);
}

void UnitApplyRow::setTickable (bool canTick)
{
    tickable = canTick;
    tick.setEnabled (tickable && ! unplugged);
}

void UnitApplyRow::setUnplugged (bool isGone)
{
    if (unplugged == isGone)
        return;

    unplugged = isGone;

    if (unplugged)
        setTicked (false);

    showName();
    setTickable (tickable);

    // Before its unit has an outcome the row says why it takes no tick; an
    // outcome it has stays (the name says it is unplugged).
    if (unplugged && outcome.getText().isEmpty())
    {
        outcome.setTextColour (failedText);
        outcome.setText (unpluggedNote);
    }
    else if (! unplugged && outcome.getText() == unpluggedNote)
    {
        outcome.setText ({});
    }
}

void UnitApplyRow::replugged (jobs::Target target)
{
    portTarget = std::move (target);
    setUnplugged (false);
    showName();
}

void UnitApplyRow::prepareForRun()
{
    progress = 0.0;
    showOnBar (isTicked() ? "Waiting" : "");
    outcome.setTextColour (juce::Colours::lightgrey);
    outcome.setText (isTicked() ? juce::String()
                   : unplugged ? juce::String ("Not applied (unplugged)") : juce::String ("Not applied (not ticked)"));
}

void UnitApplyRow::prepareForRetry()
{
    progress = 0.0;
    showOnBar ("Waiting");
    outcome.setTextColour (juce::Colours::lightgrey);
    outcome.setText ({});
}

void UnitApplyRow::showIdentity (const protocol::UnitIdentity& unit)
{
    identity.setText ("serial " + said (unit.serialNumber) + ", firmware " + said (unit.firmware)
                          + (unit.model.has_value() ? ", model " + said (unit.model) : juce::String()),
                      juce::dontSendNotification);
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
    outcome.setTextColour (succeeded ? appliedText : failedText);
    outcome.setText (shownLines (text));
}

void UnitApplyRow::showOnBar (const juce::String& text)
{
    action = shownText (text);
    bar.setTextToDisplay (action);
    bar.repaint();
}

void UnitApplyRow::resized()
{
    auto area = getLocalBounds().withTrimmedBottom (4);   // a gap before the next row
    auto top = area.removeFromTop (24);

    tick.setBounds (top.removeFromLeft (28));
    bar.setBounds (top.removeFromRight (200).reduced (0, 3));
    top.removeFromRight (8);
    name.setBounds (top);

    area.removeFromLeft (28);
    identity.setBounds (area.removeFromTop (16).withTrimmedLeft (4));
    outcome.setBounds (area.withTrimmedLeft (4).withHeight (juce::jmin (area.getHeight(), outcome.heightForLines (3))));
}

} // namespace vx40::ui
