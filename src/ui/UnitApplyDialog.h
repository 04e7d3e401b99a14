#pragma once

#include "UnitApplyRow.h"
#include "UnitApplyRun.h"

#include <jobs/UnitJobs.h>
#include <serial/PortInfo.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vx40::ui
{

/**
    Applies a checked unit bundle to several units at once: the bundle's
    summary on top, one row a port (those named "AT PORT" ticked, the other
    local ports and the network ports listed unticked), "Check each file
    after writing", Start and Cancel. Start asks first, naming the counts and
    the bundle; the units then run side by side (UnitApplyRun), each row
    following its unit, and the line under the rows sums them up at the end,
    when Cancel has become Close.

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

        /** After a run, "Report…" writes the fit-out report of this bundle
            (its absolute path; empty: no such button) to the file chosen
            (the desktop's save dialog unless `chooseReportFile` is given). */
        std::string bundlePath = {};
        std::function<juce::File()> chooseReportFile = nullptr;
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

    /** The line under the rows: empty until the run has ended. */
    juce::String summaryText() const   { return summary.getText(); }

    void resized() override;

private:
    enum class State { ready, running, done };

    void updateStartButton();
    void askToStart();
    void startRun();
    void askToStop();
    void close();
    void setState (State newState);

    void unitFile (std::size_t unit, const std::string& deviceFile);
    void unitPhase (std::size_t unit, jobs::Phase phase);
    void unitProgress (std::size_t unit, uint64_t done, uint64_t expected);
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
    };

    Setup setup;
    State state = State::ready;

    juce::Label bundleLabel;
    juce::ToggleButton readBackTick { "Check each file after writing" };
    juce::Viewport rowsView;
    juce::Component rowsHolder;
    std::vector<std::unique_ptr<UnitApplyRow>> rows;
    juce::Label summary;
    juce::String runSummary;           // the summary's line at the end of the run, before a report's words
    juce::TextButton startButton { "Start" };
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton reportButton { juce::String::fromUTF8 ("Report\xe2\x80\xa6") };

    std::vector<UnitProgress> units;   // one a unit of the run
    juce::Component::SafePointer<juce::AlertWindow> question;

    // Last: destroyed first, so that the units stop while the rows still exist.
    std::unique_ptr<UnitApplyRun> run;

    friend struct UnitApplyDialogProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnitApplyDialog)
};

} // namespace vx40::ui
