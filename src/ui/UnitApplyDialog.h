#pragma once

#include "UnitApplyRow.h"
#include "UnitApplyRun.h"
#include "WrappedText.h"

#include <jobs/UnitJobs.h>
#include <serial/PortInfo.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vx40::ui
{

/**
    Applies a checked unit bundle to several units at once: the bundle's
    summary on top, "Check each file after writing" and "Apply to units of
    another model", one row a port, Retry, Start and Cancel. A port is ticked
    as the operator left it the last time (by its identity), else when it is
    an "AT PORT" of this machine. Start asks first, naming every unit it will
    write; the units then run side by side (UnitApplyRun), each row following
    its unit (its serial number and firmware as soon as it has said them),
    and the line under the rows sums them up at the end, when Cancel has
    become Close. Retry then writes the units that failed once more, asking
    first as Start does.

    The rows follow the port list: a port that goes is marked unplugged and
    unticked (never written), one that comes is added unticked.

    Cancel during the run asks before it stops: the file each unit is writing
    then stays incomplete. The window's close button and Escape do what
    Cancel does.
*/
class UnitApplyDialog : public juce::Component
{
public:
    /** One unit's job with the dialog's options (jobs::applyUnit in the program). */
    using Work = std::function<jobs::UnitResult (const jobs::Target&, const jobs::ApplyOptions&, const jobs::JobMonitor&)>;

    struct Setup
    {
        jobs::CheckedBundle bundle;
        juce::String bundleName;                 // the bundle file's name, as the question and the summary say it
        std::vector<serial::PortInfo> ports;     // in the order the rows show them
        Work work;
        UnitApplyRun::Record record;             // each unit's result into the job log
        std::function<void (bool running)> onRunningChanged;

        /** The ticks the operator left, by port identity; a port not in it is
            ticked when it is an "AT PORT" of this machine. */
        std::map<std::wstring, bool> rememberedTicks;

        /** The operator ticked or unticked a port, to be remembered. */
        std::function<void (const std::wstring& identity, bool ticked)> onTickChosen;

        /** The dialog is closing, with its summary (empty when nothing ran). */
        std::function<void (const juce::String& summary)> onClosed;
    };

    /** The program's work: jobs::applyUnit of `bundle` on the target's port. */
    static Work applyUnitWork (jobs::CheckedBundle bundle);

    explicit UnitApplyDialog (Setup setup);
    ~UnitApplyDialog() override;

    /** Shows the dialog over the window `around` is in. */
    static juce::Component::SafePointer<juce::DialogWindow> show (juce::Component& around, Setup setup);

    bool isRunning() const noexcept   { return state == State::running; }

    /** Cancel, the close button or Escape: closes the dialog, or, while the
        units run, asks before stopping them. */
    void requestClose();

    /** The port list as it is now (the window's list, which follows ports
        that come and go): rows of ports that went are unplugged, new ports
        get a row of their own, unticked. */
    void portsListed (const std::vector<serial::PortInfo>& ports);

    /** The line under the rows: empty until the run has ended. */
    juce::String summaryText() const   { return summary.getText(); }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    enum class State { ready, running, done };

    UnitApplyRow& addRow (const serial::PortInfo& port, bool ticked);
    void updateButtons();
    void askToStart();
    void askToRetry();
    void askToRun (const juce::String& message, const std::vector<std::size_t>& rowsToRun, bool retry);
    void startRun (const std::vector<std::size_t>& rowsToRun, bool retry);
    void askToStop();
    void close();
    void setState (State newState);

    std::vector<std::size_t> tickedRows() const;
    std::vector<std::size_t> failedRows() const;

    void unitFile (std::size_t unit, const std::string& deviceFile);
    void unitPhase (std::size_t unit, jobs::Phase phase);
    void unitProgress (std::size_t unit, uint64_t done, uint64_t expected);
    void unitIdentified (std::size_t unit, const protocol::UnitIdentity& identity);
    void unitEnded (std::size_t unit, const jobs::UnitResult& result);
    void allEnded();

    /** Where a unit is in its run, for its row's bar. */
    struct UnitProgress
    {
        std::size_t row = 0;
        int file = -1;           // the bundle's file it is on; -1 while it is identified
        bool checking = false;
        bool stopping = false;
        bool ended = false;
        bool succeeded = false;
    };

    /** The unit the run's `unit`th target is. */
    UnitProgress& unitOfRun (std::size_t unit)   { return units[runUnits.at (unit)]; }

    Setup setup;
    State state = State::ready;

    juce::Label bundleLabel;
    juce::ToggleButton readBackTick { "Check each file after writing" };
    juce::ToggleButton anotherModelTick;
    juce::Viewport rowsView;
    juce::Component rowsHolder;
    std::vector<std::unique_ptr<UnitApplyRow>> rows;
    WrappedText summary;
    juce::TextButton retryButton { "Retry failed" };
    juce::TextButton startButton { "Start" };
    juce::TextButton cancelButton { "Cancel" };

    std::vector<UnitProgress> units;      // every unit of the run and its retries, in the order first run
    std::vector<std::size_t> runUnits;    // the units of the run going on now, by the run's own order
    juce::Component::SafePointer<juce::AlertWindow> question;
    std::vector<std::size_t> askedRows;   // the rows the open question names

    // Last: destroyed first, so that the units stop while the rows still exist.
    std::unique_ptr<UnitApplyRun> run;

    friend struct UnitApplyDialogProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnitApplyDialog)
};

} // namespace vx40::ui
