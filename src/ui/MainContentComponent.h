#pragma once

#include "Commands.h"
#include "ContentCommands.h"
#include "GongComponent.h"
#include "JobController.h"
#include "PhoneListPanel.h"
#include "PortSelector.h"
#include "Settings.h"
#include "StatusBar.h"
#include "WindowCollaborators.h"
#include "WindowJobs.h"
#include "WindowParts.h"
#include "WindowUnitJobs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

namespace vx40::ui
{

/**
    Everything inside the configurator's window: the port chooser, the
    phone-number list with Read and Write, the gong panels, the logo and the
    status line. It lays them out and keeps its controls in step with the
    device jobs that its job builders (WindowJobs, WindowUnitJobs) start.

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
    keys are the rows of the command table (Commands.h); ContentCommands
    carries them out, for the menu bar and for the content's keys alike.
    Quitting is the window's: the content only asks its questions
    (requestQuit) before the window ends the program.
*/
class MainContentComponent : public juce::Component
{
public:
    /** `collaborators`: where the port list comes from, the file dialogs and
        the questions (the program's own unless a test hands in fixtures). */
    explicit MainContentComponent (WindowCollaborators collaborators = {});

    /** The program's own collaborators, with the port list from `listPorts`. */
    explicit MainContentComponent (PortSelector::Lister listPorts);

    ~MainContentComponent() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    /** The target of the commands the content performs (all but Quit); the
        window hands it every command it does not perform itself. */
    juce::ApplicationCommandTarget& commandTarget() noexcept   { return commands; }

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

    /** How many of the log's last jobs the history shows. */
    static constexpr std::size_t historyLength = 50;

private:
    WindowParts parts();
    ContentCommands::State commandState();
    std::map<CommandId, std::function<void()>> commandActions();
    void unitsApplying (bool running);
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

    const WindowCollaborators collaborators;
    ConfiguratorSettings settings;

    juce::TooltipWindow tooltipWindow { this, 700 };
    std::unique_ptr<juce::Drawable> logo;
    PortSelector portSelector;
    PhoneListPanel phoneList;
    GongComponent gongPanel { collaborators.gongPanels };
    GongComponent gongRPanel { collaborators.gongPanels, "GongR audio" };
    StatusBar statusBar;

    juce::Component::SafePointer<juce::DialogWindow> historyWindow;
    juce::Component::SafePointer<juce::DialogWindow> networkPortWindow;
    juce::Component::SafePointer<juce::AlertWindow> unwrittenListQuestion;

    // What the controls and the commands start; they work through the parts
    // above and the job runner below, and are not used before it exists.
    WindowJobs windowJobs { parts() };
    WindowUnitJobs unitJobs { parts() };
    ContentCommands commands { commandState(), commandActions() };

    // Last: destroyed first, so a job still running ends while the rest exists.
    JobController jobRunner { *this, statusBar };

    friend struct MainContentComponentProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};

} // namespace vx40::ui
