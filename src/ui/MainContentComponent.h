#pragma once

#include "Commands.h"
#include "GongComponent.h"
#include "JobController.h"
#include "PhoneListPanel.h"
#include "PortSelector.h"
#include "Settings.h"
#include "UnitApplyDialog.h"

#include <jobs/DeviceRuns.h>
#include <jobs/UnitJobs.h>
#include "StatusBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

namespace vx40::ui
{

/**
    Everything inside the configurator's window: the port chooser, the
    phone-number list with Read and Write, the gong panels, the logo and the
    status line. It lays them out and turns their requests into device jobs.

    Every device operation runs on a worker thread (JobController), one at a
    time: it opens the selected port, does its work and closes the port again,
    while the window stays alive. Confirmations and the save dialog come
    before it, on the message thread. Meanwhile the status line shows what is
    moved and how far, the controls that would start another job or change
    its port are disabled, and Escape or the status row's Cancel button stops
    the job (a write only after a confirmation). At the end the status line
    shows the job's outcome as one line and the controls come back.

    Its commands (Read list, Write list, the gong writes and save, the About
    box, the two show/hide shortcuts for service technicians...) and their
    keys are the rows of the command table (Commands.h); the content carries
    them out as an ApplicationCommandTarget, for the menu bar and for its
    keys alike. Quitting is the window's: the content only asks its questions
    (requestQuit) before the window ends the program.
*/
class MainContentComponent : public juce::Component,
                             public juce::ApplicationCommandTarget
{
public:
    /** `listPorts`: where the port list comes from (the machine's own ports
        unless a test hands in a fixture). */
    explicit MainContentComponent (PortSelector::Lister listPorts = PortSelector::systemPorts);
    ~MainContentComponent() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    /** The commands of the table that the content performs (all but Quit),
        active while they can act: those that would start a transfer or
        change its port are greyed out while one runs, "Write second gong"
        while its panel is hidden, "Stop the transfer" while none runs. */
    ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    bool perform (const InvocationInfo&) override;

    /** Called when a command's state may have changed (a job started or
        ended, a panel shown or hidden, the gong check turned on or off): the
        window has its command manager tell the menu bar. */
    std::function<void()> onCommandStateChanged;

    /** The About box's text: name and version, licence, keys, where the
        settings are kept, the command line's name. */
    juce::String aboutText() const;

    /** True from the start of a device job until its outcome shows in the status line. */
    bool isTransferRunning() const noexcept;

    /** The window is to close: see JobController::requestQuit. While a job
        runs its question comes first; then, when the list editor holds edits
        never written to the device, the operator is asked before they go. */
    void requestQuit (std::function<void()> quit);

    /** Replaces the save dialog of the gong save (for tests): returns the chosen
        file, or a default File for a cancelled dialog. */
    void setSaveFileChooserForTesting (std::function<juce::File()> chooser);

    /** Replace the save dialog of "Save unit..." and the open dialog of
        "Apply unit..." (for tests): each returns the chosen file, or a
        default File for a cancelled dialog. The open dialog's is handed the
        folder the dialog would open in. */
    void setUnitSaveChooserForTesting (std::function<juce::File()> chooser);
    void setUnitOpenChooserForTesting (std::function<juce::File (const juce::File& startIn)> chooser);

    /** Replaces the model question of "Save as unit bundle..." (for tests): it
        is given the models offered and answers with one (empty: cancelled).
        Its save dialog is the one setUnitSaveChooserForTesting replaces. */
    void setBundleModelChooserForTesting (std::function<juce::String (const juce::StringArray& offered)> chooser);
    void setReportChooserForTesting (std::function<juce::File()> chooser)   { reportChooserOverride = std::move (chooser); }

    /** The unit dialog's window while it shows, else null. */
    juce::DialogWindow* unitApplyWindowForTesting() const   { return unitApplyWindow.getComponent(); }

    /** Replaces what the unit dialog runs on each unit (for tests); null for jobs::applyUnit. */
    void setUnitApplyWorkForTesting (std::function<jobs::UnitResult (const jobs::Target&, const jobs::ApplyOptions&,
                                                                     const jobs::JobMonitor&)> work);

    /** Replaces where the port list comes from (for tests); the choice made
        from the old list is forgotten, as on a fresh start. */
    void setPortListerForTesting (PortSelector::Lister listPorts);

    /** How many of the log's last jobs the history shows. */
    static constexpr std::size_t historyLength = 50;

private:
    DeviceJob newJob (jobs::JobKind kind, const juce::String& deviceFile) const;
    void readPhoneNumbers();
    void writePhoneNumbers();
    void writeGong (const juce::String& localPath, jobs::GongSlot slot);
    void saveGong();
    juce::File chooseGongSaveFile (jobs::GongSlot slot);
    DeviceGongAccess deviceGongAccess (jobs::GongSlot slot);
    bool readGongForPreview (jobs::GongSlot slot, std::function<void (const jobs::JobResult&)> whenDone);
    juce::String saveGongBytes (jobs::GongSlot slot, const std::string& bytes);
    void saveUnit();
    void applyUnit();
    void saveWindowAsUnit();
    void unitsApplying (bool running);
    UnitApplyDialog* unitApplyDialog() const;
    void setControlsForJob (bool running, bool phoneListJob);
    void jobStarted (const DeviceJob& job);
    void jobEnded (const DeviceJob& job, const jobs::JobResult& result);
    void showSecondGong (bool shown);
    void setCheckGongAfterWriting (bool on);
    void commandStateChanged();
    void showAbout();
    void showHistory();
    void showAddNetworkPort();
    void gongFolderUsed (const juce::File& folder);
    void askAboutUnwrittenList (std::function<void (bool quit)> answered);
    juce::String describeDevice() const;

    ConfiguratorSettings settings;

    juce::TooltipWindow tooltipWindow { this, 700 };
    std::unique_ptr<juce::Drawable> logo;
    PortSelector portSelector;
    PhoneListPanel phoneList;
    GongComponent gongPanel;
    GongComponent gongRPanel { "GongR audio" };
    StatusBar statusBar;

    std::function<juce::File()> saveFileChooserOverride;
    std::function<juce::File()> unitSaveChooserOverride;
    std::function<juce::String (const juce::StringArray&)> bundleModelChooserOverride;
    std::map<std::wstring, std::string> identifiedModels;   // port identity -> the model its unit said, this session
    std::function<juce::File (const juce::File&)> unitOpenChooserOverride;
    std::function<juce::File()> reportChooserOverride;
    std::function<jobs::UnitResult (const jobs::Target&, const jobs::ApplyOptions&, const jobs::JobMonitor&)> unitApplyWorkOverride;
    juce::Component::SafePointer<juce::DialogWindow> unitApplyWindow;
    bool applyingUnits = false;   // the unit dialog's units run: no job of the window's may start
    juce::Component::SafePointer<juce::DialogWindow> historyWindow;
    juce::Component::SafePointer<juce::DialogWindow> networkPortWindow;
    juce::Component::SafePointer<juce::AlertWindow> unwrittenListQuestion;
    serial::PortInfo previewReadPort[2];   // the port each gong's preview last read the device's gong on

    // Last: destroyed first, so a job still running ends while the rest exists.
    JobController jobs { *this, statusBar };

    friend struct MainContentComponentProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};

} // namespace vx40::ui
