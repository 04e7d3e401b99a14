#pragma once

#include "GongComponent.h"
#include "JobController.h"
#include "PhoneListPanel.h"
#include "PortSelector.h"
#include "Settings.h"
#include "StatusBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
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

    Keys:
      F5                read the list (as Read)
      Ctrl+S            write the list (as Write, after "Confirm Overwrite")
      Ctrl+Q            quit, as closing the window does
      F1                the About box: version, licence, keys, settings file
      Ctrl+H            the job history: the last jobs from the job log
      Escape            stop the running job

    Hidden shortcuts for service technicians:
      Ctrl+Shift+N      show/hide the device file name field
      Ctrl+Shift+G      show/hide the second gong panel
      Ctrl+Shift+Alt+R  save the device's gong.mp3 to a local file
*/
class MainContentComponent : public juce::Component
{
public:
    /** `listPorts`: where the port list comes from (the machine's own ports
        unless a test hands in a fixture). */
    explicit MainContentComponent (PortSelector::Lister listPorts = PortSelector::systemPorts);
    ~MainContentComponent() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    /** True for the keys the window answers wherever the focus is (F1, F5,
        Ctrl+S, Ctrl+Q, Ctrl+H, Escape): the main window passes them on when
        no control of the content has the focus. */
    static bool isWindowKey (const juce::KeyPress&);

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

    /** Replaces where the port list comes from (for tests); the choice made
        from the old list is forgotten, as on a fresh start. */
    void setPortListerForTesting (PortSelector::Lister listPorts);

    /** How many of the log's last jobs the history shows. */
    static constexpr std::size_t historyLength = 50;

private:
    DeviceJob newJob (const char* name, const juce::String& deviceFile) const;
    void readPhoneNumbers();
    void writePhoneNumbers();
    void writeGong (const juce::String& localPath, jobs::GongSlot slot);
    void saveGong();
    juce::File chooseGongSaveFile (jobs::GongSlot slot);
    DeviceGongAccess deviceGongAccess (jobs::GongSlot slot);
    bool readGongForPreview (jobs::GongSlot slot, std::function<void (const jobs::JobResult&)> whenDone);
    juce::String saveGongBytes (jobs::GongSlot slot, const std::string& bytes);
    void jobStarted (const DeviceJob& job);
    void jobEnded (const DeviceJob& job, const jobs::JobResult& result);
    void showSecondGong (bool shown);
    void showAbout();
    void showHistory();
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
    juce::Component::SafePointer<juce::DialogWindow> historyWindow;
    juce::Component::SafePointer<juce::AlertWindow> unwrittenListQuestion;
    serial::PortInfo previewReadPort[2];   // the port each gong's preview last read the device's gong on

    // Last: destroyed first, so a job still running ends while the rest exists.
    JobController jobs { *this, statusBar };

    friend struct MainContentComponentProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};

} // namespace vx40::ui
