#include "MainContentComponent.h"

#include "ShownText.h"

#include "Colours.h"
#include "JobHistoryView.h"
#include "NetworkPortDialog.h"
#include "Questions.h"
#include "UnitApplyTexts.h"

#include <BinaryData.h>

namespace vx40::ui
{

namespace
{
    constexpr int contentWidth = 640;
    constexpr int contentHeight = 420;
    constexpr int rowHeight = 24;
    constexpr int margin = 8;                      // around everything but the status line, and between the rows
    constexpr int secondGongRowExtraHeight = 24;   // the window grows by this while the second gong shows
    constexpr int logoWidth = 80;

}

namespace
{
    std::vector<std::wstring> networkPortUrls (const juce::StringArray& urls)
    {
        std::vector<std::wstring> wide;
        for (const auto& url : urls)
            wide.push_back (url.toWideCharPointer());
        return wide;
    }
}

MainContentComponent::MainContentComponent (PortSelector::Lister listPorts)
    : MainContentComponent ([&listPorts]
                            {
                                WindowCollaborators programs;
                                programs.listPorts = std::move (listPorts);
                                return programs;
                            }())
{
}

MainContentComponent::MainContentComponent (WindowCollaborators collaboratorsToUse)
    : collaborators (std::move (collaboratorsToUse)),
      portSelector (collaborators.listPorts, settings.lastPortIdentity().toWideCharPointer(),
                    networkPortUrls (settings.networkPorts()))
{
    // Holds the keyboard focus during a job when the control that had it is
    // disabled, so that Escape still arrives.
    setWantsKeyboardFocus (true);
    setTitle ("Orvek VX40 Configurator");

    logo = juce::Drawable::createFromImageData (BinaryData::orvek_logo_red_svg, BinaryData::orvek_logo_red_svgSize);

    // The logo lies under everything else (the file-name label covers its right end).
    if (logo != nullptr)
    {
        logo->setTitle ("Orvek logo");
        addAndMakeVisible (*logo);
    }

    addAndMakeVisible (portSelector);
    addAndMakeVisible (phoneList);
    addAndMakeVisible (gongPanel);
    addChildComponent (gongRPanel);
    addAndMakeVisible (statusBar);

    phoneList.onRead = [this] { windowJobs.readPhoneNumbers(); };
    phoneList.onWrite = [this] { windowJobs.writePhoneNumbers(); };
    gongPanel.onWrite = [this] (const juce::String& path) { windowJobs.writeGong (path, jobs::GongSlot::first); };
    gongRPanel.onWrite = [this] (const juce::String& path) { windowJobs.writeGong (path, jobs::GongSlot::second); };
    gongPanel.onCannotWrite = [this] (const juce::String& status) { statusBar.setText (status); };
    gongRPanel.onCannotWrite = [this] (const juce::String& status) { statusBar.setText (status); };
    gongPanel.onFolderUsed = [this] (const juce::File& folder) { gongFolderUsed (folder); };
    gongRPanel.onFolderUsed = [this] (const juce::File& folder) { gongFolderUsed (folder); };
    statusBar.onCancel = [this] { jobRunner.requestCancel(); };

    // The write questions say where a write goes.
    phoneList.describeDevice = [this] { return describeDevice(); };
    gongPanel.setWriteTarget (jobs::gongDeviceFile (jobs::GongSlot::first), [this] { return describeDevice(); });
    gongRPanel.setWriteTarget (jobs::gongDeviceFile (jobs::GongSlot::second), [this] { return describeDevice(); });

    // A note about the ports never hides a running job's progress.
    portSelector.onNote = [this] (const juce::String& note) { if (! jobRunner.isRunning()) statusBar.setText (note); };
    portSelector.onNetworkPortsChanged = [this] (const std::vector<std::wstring>& urls)
    {
        juce::StringArray lines;
        for (const auto& url : urls)
            lines.add (juce::String (url.c_str()));
        settings.setNetworkPorts (lines);
    };
    // The unit dialog's rows follow the list: ports that go, ports that come.
    portSelector.onListed = [this]
    {
        if (auto* dialog = unitJobs.unitApplyDialog())
            dialog->portsListed (portSelector.listedPorts());
    };
    jobRunner.onStarted = [this] (const DeviceJob& job) { jobStarted (job); };
    jobRunner.onEnded = [this] (const DeviceJob& job, const jobs::JobResult& result) { jobEnded (job, result); };
    unitJobs.onUnitsApplying = [this] (bool running) { unitsApplying (running); };

    // The previews read and save the device's gongs through this window's jobs.
    gongPanel.setDeviceGongAccess (windowJobs.deviceGongAccess (jobs::GongSlot::first));
    gongRPanel.setDeviceGongAccess (windowJobs.deviceGongAccess (jobs::GongSlot::second));

    // The gong files of the last run, as they were left.
    gongPanel.setFileName (settings.gongFile (0));
    gongRPanel.setFileName (settings.gongFile (1));
    gongPanel.setLastFolder (settings.lastGongFolder());
    gongRPanel.setLastFolder (settings.lastGongFolder());

    // One setting for both gongs, remembered.
    for (auto* panel : { &gongPanel, &gongRPanel })
    {
        panel->setCheckAfterWriting (settings.checkGongAfterWriting());
        panel->onCheckAfterWritingChanged = [this] (bool on) { setCheckGongAfterWriting (on); };
    }

    setSize (contentWidth, contentHeight);
}

MainContentComponent::~MainContentComponent()
{
    // A question about quitting has nobody left to quit.
    if (unwrittenListQuestion != nullptr)
        unwrittenListQuestion->exitModalState (0);

    // A preview's device read goes through the jobs, which go before the panels.
    gongPanel.closePreview();
    gongRPanel.closePreview();

    settings.setGongFile (0, gongPanel.getFileName());
    settings.setGongFile (1, gongRPanel.getFileName());
}

void MainContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (colours::background);
}

void MainContentComponent::resized()
{
    auto area = getLocalBounds();

    statusBar.setBounds (area.removeFromBottom (rowHeight));
    area.reduce (margin, margin);

    portSelector.setBounds (area.removeFromTop (rowHeight));
    area.removeFromTop (margin);

    // The gong rows at the bottom, the second below the first; the list takes what is left.
    if (gongRPanel.isVisible())
    {
        gongRPanel.setBounds (area.removeFromBottom (rowHeight));
        area.removeFromBottom (margin);
    }

    gongPanel.setBounds (area.removeFromBottom (rowHeight));
    area.removeFromBottom (margin);
    phoneList.setBounds (area);

    // The logo fills the middle of the Read/Write row, scaled to cover it whole.
    const auto logoArea = area.removeFromTop (rowHeight).withSizeKeepingCentre (logoWidth, rowHeight).toFloat();

    if (logo != nullptr && ! logoArea.isEmpty())
        logo->setTransformToFit (logoArea, juce::RectanglePlacement::fillDestination);
}

bool MainContentComponent::keyPressed (const juce::KeyPress& key)
{
    // The keys of the command table. One of a command the content does not
    // perform (Quit) goes on to the window around it, as from a focused
    // control it would travel up to the window.
    if (performForKey (commands, key))
        return true;

    if (const auto* command = findCommandForKey (key); command != nullptr && commands.getTargetForCommand (command->id) == nullptr)
        if (auto* around = findParentComponentOfClass<juce::ApplicationCommandTarget>())
            return performForKey (*around, key);

    return false;
}

WindowParts MainContentComponent::parts()
{
    return { *this, settings, portSelector, phoneList, gongPanel, gongRPanel, statusBar, jobRunner, collaborators,
             [this] { return isTransferRunning(); } };
}

ContentCommands::State MainContentComponent::commandState()
{
    return { [this] { return isTransferRunning(); },
             [this] { return gongRPanel.isVisible(); },
             [this] { return portSelector.chosenIsNetworkPort(); },
             [this] { return settings.checkGongAfterWriting(); } };
}

std::map<CommandId, std::function<void()>> MainContentComponent::commandActions()
{
    return {
        { CommandId::readList,               [this] { windowJobs.readPhoneNumbers(); } },
        { CommandId::writeList,              [this] { phoneList.requestWrite(); } },
        { CommandId::writeGong,              [this] { gongPanel.requestWrite(); } },
        { CommandId::writeSecondGong,        [this] { gongRPanel.requestWrite(); } },
        { CommandId::saveGong,               [this] { windowJobs.saveGong(); } },
        { CommandId::saveUnit,               [this] { unitJobs.saveUnit(); } },
        { CommandId::saveWindowAsUnit,       [this] { unitJobs.saveWindowAsUnit(); } },
        { CommandId::applyUnit,              [this] { unitJobs.applyUnit(); } },
        { CommandId::refreshPorts,           [this] { portSelector.refresh(); } },
        { CommandId::addNetworkPort,         [this] { showAddNetworkPort(); } },
        { CommandId::removeNetworkPort,      [this] { portSelector.removeChosenNetworkPort(); } },
        { CommandId::checkGongsAfterWriting, [this] { setCheckGongAfterWriting (! settings.checkGongAfterWriting()); } },
        { CommandId::showHistory,            [this] { showHistory(); } },
        { CommandId::showAbout,              [this] { showAbout(); } },
        { CommandId::stopTransfer,           [this] { jobRunner.requestCancel(); } },
        { CommandId::toggleFileNameField,    [this] { phoneList.setFileNameShown (! phoneList.isFileNameShown()); } },
        { CommandId::toggleSecondGong,       [this] { showSecondGong (! gongRPanel.isVisible()); } },
    };
}

void MainContentComponent::commandStateChanged()
{
    if (onCommandStateChanged != nullptr)
        onCommandStateChanged();
}

void MainContentComponent::setCheckGongAfterWriting (bool on)
{
    // One setting for both gongs, remembered; the path fields' popup menus
    // and the Device menu show the same tick.
    settings.setCheckGongAfterWriting (on);
    gongPanel.setCheckAfterWriting (on);
    gongRPanel.setCheckAfterWriting (on);
    commandStateChanged();
}

juce::String MainContentComponent::aboutText() const
{
    // One line a key from the command table, and no blank line: short
    // enough that the box stays inside the window even with a long settings
    // path.
    return juce::String ("Orvek VX40 Configurator ") + VX40_VERSION + ", licence GPL-3.0-or-later\n"
           "Command line: vx40ctl\n"
           + keysForAboutBox() + "\n"
           "Settings: " + settings.file().getFullPathName();
}

void MainContentComponent::showAbout()
{
    // Wider than a question: the keys' lines stay whole, and a settings path
    // is broken only between its folders.
    tell (*this, "About Orvek VX40 Configurator", aboutText(), juce::MessageBoxIconType::InfoIcon, 440.0f);
}

void MainContentComponent::showAddNetworkPort()
{
    if (networkPortWindow != nullptr)
        return;   // showing already

    networkPortWindow = NetworkPortDialog::show (*this, [this] (const std::wstring& url)
    {
        return portSelector.addNetworkPort (url);
    });
}

void MainContentComponent::showHistory()
{
    if (historyWindow != nullptr)
        return;   // showing already

    const auto& log = jobRunner.log();

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (new JobHistoryView (log.last (historyLength), juce::String::fromUTF8 (log.path().c_str())));
    options.dialogTitle = "Job History";
    options.dialogBackgroundColour = colours::background;
    options.componentToCentreAround = questionsCentreOn (*this);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;

    historyWindow = options.launchAsync();
}

void MainContentComponent::gongFolderUsed (const juce::File& folder)
{
    // Either panel's Browse starts there next, also in the next run.
    settings.setLastGongFolder (folder);
    gongPanel.setLastFolder (folder);
    gongRPanel.setLastFolder (folder);
}

void MainContentComponent::showSecondGong (bool shown)
{
    gongRPanel.setVisible (shown);

    // The window follows the content's size.
    setSize (contentWidth, contentHeight + (shown ? secondGongRowExtraHeight : 0));
    commandStateChanged();   // "Write second gong"
}

bool MainContentComponent::isTransferRunning() const noexcept
{
    return jobRunner.isRunning() || unitJobs.unitsRunning();
}

void MainContentComponent::requestQuit (std::function<void()> quit)
{
    // The units are the dialog's: it asks before they are stopped, and the
    // window quits only once they have closed their files.
    if (unitJobs.unitsRunning())
    {
        tell (*this, "Units Being Written", "Units are being written in the Apply Unit dialog. Stop them there "
              "(Cancel) or let them finish, then quit.", juce::MessageBoxIconType::WarningIcon);
        return;
    }

    // A running transfer's question first, then the list's.
    jobRunner.requestQuit (std::move (quit), [this] (std::function<void (bool)> answered)
    {
        askAboutUnwrittenList (std::move (answered));
    });
}

void MainContentComponent::askAboutUnwrittenList (std::function<void (bool quit)> answered)
{
    if (! phoneList.hasUnwrittenEdits())
    {
        answered (true);
        return;
    }

    if (unwrittenListQuestion != nullptr)
        return;   // asked already: the close button again, or Ctrl+Q

    Question question;
    question.title = "Unsaved List";
    question.message = "The phone-number list has changes that were not written to the device. Quit anyway?";
    question.icon = juce::MessageBoxIconType::WarningIcon;
    question.yes = "Quit";
    question.no = "Keep editing";
    question.returnAnswersNo = true;   // the typing stays unless the operator says otherwise

    unwrittenListQuestion = ask (*this, question, [answered] (int answer) { answered (answer == 1); });
}

juce::String MainContentComponent::describeDevice() const
{
    // Made visible here: the questions keep their own line breaks, not a port name's.
    const auto port = shownText (shortPortName (portSelector.selectedPort()));
    return port.isEmpty() ? juce::String ("the VX40") : "the VX40 on " + port;
}

//==============================================================================
void MainContentComponent::setControlsForJob (bool running, bool phoneListJob)
{
    phoneList.setJobRunning (running, phoneListJob);
    gongPanel.setTransferControlsEnabled (! running);
    gongRPanel.setTransferControlsEnabled (! running);
}

void MainContentComponent::jobStarted (const DeviceJob& job)
{
    // Whatever would start another job or change the port of this one.
    portSelector.setJobRunning (true);
    setControlsForJob (true, jobs::movesPhoneList (job.kind));

    // A confirmation box usually stood over the window a moment ago; without a
    // compositor the area it leaves would show it until something is drawn there.
    repaint();

    // A disabled control gives its focus away; Escape must still reach keyPressed().
    if (isShowing() && ! hasKeyboardFocus (true))
        grabKeyboardFocus();

    commandStateChanged();
}

void MainContentComponent::jobEnded (const DeviceJob& job, const jobs::JobResult& result)
{
    setControlsForJob (false, jobs::movesPhoneList (job.kind));

    if (job.whenEnded != nullptr)
        job.whenEnded (result);

    if (result.succeeded())
    {
        if (job.whenSucceeded != nullptr)
            job.whenSucceeded (result);

        if (const auto identity = portSelector.rememberChosenPort())
            settings.setLastPortIdentity (juce::String (identity->c_str()));
    }

    // After the port is remembered: ports that came or went meanwhile are listed now.
    portSelector.setJobRunning (false);
    commandStateChanged();
}

void MainContentComponent::unitsApplying (bool running)
{
    portSelector.setJobRunning (running);
    setControlsForJob (running, false);
    statusBar.setText (running ? "Applying a unit bundle..." : "Unit bundle applied (see the Apply Unit dialog)");
    commandStateChanged();
}

} // namespace vx40::ui
