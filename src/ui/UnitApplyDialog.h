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

    Check runs the ticked units against the bundle instead (jobs::checkUnit):
    nothing is written, each row says which files differ, and afterwards the
    units that differ are the ones ticked, with "Write only the files that
    differ" on, so that Start writes only what differs.

    Cancel during the run asks before it stops: the file each unit is writing
    then stays incomplete. The window's close button and Escape do what
    Cancel does.
*/
class UnitApplyDialog : public juce::Component
{
public:
    /** One unit's job with the dialog's options (jobs::applyUnit in the program). */
    using Work = std::function<jobs::UnitResult (const jobs::Target&, const jobs::ApplyOptions&, const jobs::JobMonitor&)>;

    /** One unit's check (jobs::checkUnit in the program). */
    using CheckWork = std::function<jobs::UnitResult (const jobs::Target&, const jobs::JobMonitor&)>;

    struct Setup
    {
        jobs::CheckedBundle bundle;
        juce::String bundleName;                 // the bundle file's name, as the question and the summary say it
        std::vector<serial::PortInfo> ports;     // in the order the rows show them
        Work work;
        UnitApplyRun::Record record;             // each unit's result into the job log
        CheckWork checkWork;                     // empty: no Check button
        UnitApplyRun::Record checkRecord;        // each unit's check into the job log
        std::function<void (bool running)> onRunningChanged;

        /** The bundle's list holds no number: Start and Retry ask the
            window's empty-list question instead, which Return answers No. */
        bool listWithoutNumber = false;

        /** The ticks the operator left, by port identity; a port not in it is
            ticked when it is an "AT PORT" of this machine. */
        std::map<std::wstring, bool> rememberedTicks;

        /** The operator ticked or unticked a port, to be remembered. */
        std::function<void (const std::wstring& identity, bool ticked)> onTickChosen;

        /** The dialog is closing, with its summary (empty when nothing ran). */
        std::function<void (const juce::String& summary)> onClosed;

        /** After a run, "Report…" writes the fit-out report of this bundle
            (its absolute path; empty: no such button) to the file chosen
            (the desktop's save dialog unless `chooseReportFile` is given). */
        std::string bundlePath = {};
        std::function<juce::File()> chooseReportFile = nullptr;
    };

    /** The program's work: jobs::applyUnit of `bundle` on the target's port. */
    static Work applyUnitWork (jobs::CheckedBundle bundle);

    /** The program's check: jobs::checkUnit of `bundle` on the target's port. */
    static CheckWork checkUnitWork (jobs::CheckedBundle bundle);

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
    std::vector<jobs::Target> prepareUnits (const std::vector<std::size_t>& rowsToRun, bool retry);
    void startRun (const std::vector<std::size_t>& rowsToRun, bool retry);
    void startCheck();
    void launch (std::vector<jobs::Target> targets, UnitApplyRun::Work work, UnitApplyRun::Record record);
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
    void writeReport();

    /** Where a unit is in its run, for its row's bar. */
    struct UnitProgress
    {
        std::size_t row = 0;
        int file = -1;           // the bundle's file it is on; -1 while it is identified
        bool checking = false;
        bool stopping = false;
        bool ended = false;
        bool succeeded = false;
        bool differs = false;    // a check found a file that differs or is missing
        int stage = 0;           // phases entered on the current file: a read to compare, the write, its read-back
    };

    /** The unit the run's `unit`th target is. */
    UnitProgress& unitOfRun (std::size_t unit)   { return units[runUnits.at (unit)]; }

    Setup setup;
    State state = State::ready;

    juce::Label bundleLabel;
    juce::ToggleButton readBackTick { "Check each file after writing" };
    juce::ToggleButton anotherModelTick;
    juce::ToggleButton onlyChangedTick { "Write only the files that differ" };
    juce::Viewport rowsView;
    juce::Component rowsHolder;
    std::vector<std::unique_ptr<UnitApplyRow>> rows;
    WrappedText summary;
    juce::String runSummary;           // the summary's line at the end of the run, before a report's words
    juce::TextButton retryButton { "Retry failed" };
    juce::TextButton startButton { "Start" };
    juce::TextButton checkButton { "Check" };
    bool checkRun = false;     // the run on now, or last, was a check
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton reportButton { juce::String::fromUTF8 ("Report\xe2\x80\xa6") };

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
