#pragma once

#include <jobs/DeviceRuns.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vx40::ui
{

/**
    One port of the unit dialog: whether the bundle goes to it (the tick),
    its name as the port list shows it, how far its unit is, and at the end
    what became of it. Nothing here talks to the device: the dialog hands the
    row its progress and outcome as the run reports them.
*/
class UnitApplyRow : public juce::Component
{
public:
    UnitApplyRow (jobs::Target target, bool ticked);

    const jobs::Target& target() const noexcept   { return portTarget; }

    bool isTicked() const                          { return tick.getToggleState(); }
    void setTicked (bool ticked)                   { tick.setToggleState (ticked, juce::dontSendNotification); }

    /** While a run is on, which units it covers stays as it was started. */
    void setTickable (bool tickable)               { tick.setEnabled (tickable); }

    /** A run starts: the ticked row waits for its unit, an unticked one says it is left out. */
    void prepareForRun();

    /** Its unit's progress, 0 to 1, with what it is doing ("Writing gong.mp3"). */
    void showProgress (double fraction, const juce::String& action);

    /** Its unit has ended: the text under its name, in red when it failed;
        the bar says "Done" or "Failed", or `barText` when given (a unit a
        check found different: "Differs", its bar full). */
    void showOutcome (const juce::String& text, bool succeeded, const juce::String& barText = {});

    juce::String outcomeText() const               { return outcome.getText(); }
    double shownProgress() const noexcept          { return progress; }
    juce::String shownAction() const               { return action; }

    /** Called when the tick changes, for the dialog's Start button. */
    std::function<void()> onTickChanged;

    ~UnitApplyRow() override;

    static constexpr int height = 72;   // the name and bar, then up to three lines of outcome

    void resized() override;

private:
    void showOnBar (const juce::String& text);

    jobs::Target portTarget;
    double progress = 0.0;   // the bar reads it when it repaints
    juce::String action;     // what the bar says

    juce::ToggleButton tick;
    juce::Label name;
    // Declared before the bar, so that it outlives it.
    std::unique_ptr<juce::LookAndFeel> barLook;
    juce::ProgressBar bar { progress };
    juce::Label outcome;

    friend struct UnitApplyRowProbe;
};

} // namespace vx40::ui
