#pragma once

#include "WrappedText.h"

#include <jobs/DeviceRuns.h>
#include <protocol/UnitIdentity.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vx40::ui
{

/**
    One port of the unit dialog: whether the bundle goes to it (the tick),
    its name as the port list shows it, which unit answers on it (its serial
    number and firmware, once it has said them), how far its unit is, and at
    the end what became of it. Nothing here talks to the device: the dialog
    hands the row its progress and outcome as the run reports them.
*/
class UnitApplyRow : public juce::Component
{
public:
    UnitApplyRow (jobs::Target target, bool ticked);

    const jobs::Target& target() const noexcept   { return portTarget; }

    /** The row's name, as the port list shows its port. */
    juce::String shownName() const                 { return juce::String (portTarget.displayName.c_str()); }

    bool isTicked() const                          { return tick.getToggleState(); }
    void setTicked (bool ticked)                   { tick.setToggleState (ticked, juce::dontSendNotification); }

    /** While a run is on, which units it covers stays as it was started; an
        unplugged row takes no tick at all. */
    void setTickable (bool tickable);

    /** Its port has gone from the system: unticked, and it says so, until the
        port comes back (perhaps under another name: `target` then). */
    void setUnplugged (bool unplugged);
    void replugged (jobs::Target target);
    bool isUnplugged() const noexcept              { return unplugged; }

    /** A run starts: the ticked row waits for its unit, an unticked one says it is left out. */
    void prepareForRun();

    /** A run starts on this row alone of those it had (a retry): it waits for its unit. */
    void prepareForRetry();

    /** The unit has said who it is: its serial number and firmware show beside the name. */
    void showIdentity (const protocol::UnitIdentity& identity);
    juce::String identityText() const              { return identity.getText(); }

    /** Its unit's progress, 0 to 1, with what it is doing ("Writing gong.mp3"). */
    void showProgress (double fraction, const juce::String& action);

    /** Its unit has ended: the text under its name, in red when it failed. */
    void showOutcome (const juce::String& text, bool succeeded);

    juce::String outcomeText() const               { return outcome.getText(); }
    const WrappedText& outcomeView() const noexcept { return outcome; }
    double shownProgress() const noexcept          { return progress; }
    juce::String shownAction() const               { return action; }

    /** Called when the operator changes the tick. */
    std::function<void()> onTickChanged;

    ~UnitApplyRow() override;

    static constexpr int height = 90;   // the name and bar, the unit's identity, then three lines of outcome

    void resized() override;

private:
    void showOnBar (const juce::String& text);
    void showName();

    jobs::Target portTarget;
    double progress = 0.0;   // the bar reads it when it repaints
    juce::String action;     // what the bar says
    bool unplugged = false;
    bool tickable = true;

    juce::ToggleButton tick;
    juce::Label name;
    juce::Label identity;
    // Declared before the bar, so that it outlives it.
    std::unique_ptr<juce::LookAndFeel> barLook;
    juce::ProgressBar bar { progress };
    WrappedText outcome;

    friend struct UnitApplyRowProbe;
};

} // namespace vx40::ui
