#include "MainContentComponent.h"

#include "ShownText.h"

#include "Colours.h"
#include "FileDialogs.h"
#include "JobHistoryView.h"
#include "NetworkPortDialog.h"
#include "Questions.h"
#include "UnitApplyDialog.h"
#include "UnitApplyTexts.h"
#include "WindowBundleSave.h"

#include <jobs/UnitBundle.h>
#include <jobs/UnitCheck.h>
#include <jobs/UnitMake.h>

#include <jobs/LocalFiles.h>
#include <protocol/FileText.h>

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
    : portSelector (std::move (listPorts), settings.lastPortIdentity().toWideCharPointer(),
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

    phoneList.onRead = [this] { readPhoneNumbers(); };
    phoneList.onWrite = [this] { writePhoneNumbers(); };
    gongPanel.onWrite = [this] (const juce::String& path) { writeGong (path, jobs::GongSlot::first); };
    gongRPanel.onWrite = [this] (const juce::String& path) { writeGong (path, jobs::GongSlot::second); };
    gongPanel.onCannotWrite = [this] (const juce::String& status) { statusBar.setText (status); };
    gongRPanel.onCannotWrite = [this] (const juce::String& status) { statusBar.setText (status); };
    gongPanel.onFolderUsed = [this] (const juce::File& folder) { gongFolderUsed (folder); };
    gongRPanel.onFolderUsed = [this] (const juce::File& folder) { gongFolderUsed (folder); };
    statusBar.onCancel = [this] { jobs.requestCancel(); };

    // The write questions say where a write goes.
    phoneList.describeDevice = [this] { return describeDevice(); };
    gongPanel.setWriteTarget (jobs::gongDeviceFile (jobs::GongSlot::first), [this] { return describeDevice(); });
    gongRPanel.setWriteTarget (jobs::gongDeviceFile (jobs::GongSlot::second), [this] { return describeDevice(); });

    // A note about the ports never hides a running job's progress.
    portSelector.onNote = [this] (const juce::String& note) { if (! jobs.isRunning()) statusBar.setText (note); };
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
        if (auto* dialog = unitApplyDialog())
            dialog->portsListed (portSelector.listedPorts());
    };
    jobs.onStarted = [this] (const DeviceJob& job) { jobStarted (job); };
    jobs.onEnded = [this] (const DeviceJob& job, const jobs::JobResult& result) { jobEnded (job, result); };

    // The previews read and save the device's gongs through this window's jobs.
    gongPanel.setDeviceGongAccess (deviceGongAccess (jobs::GongSlot::first));
    gongRPanel.setDeviceGongAccess (deviceGongAccess (jobs::GongSlot::second));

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
    if (performForKey (*this, key))
        return true;

    if (const auto* command = findCommandForKey (key); command != nullptr && getTargetForCommand (command->id) == nullptr)
        if (auto* around = findFirstTargetParentComponent())
            return performForKey (*around, key);

    return false;
}

juce::ApplicationCommandTarget* MainContentComponent::getNextCommandTarget()
{
    // The last of the chain: the window's own commands start at the window,
    // which hands the rest to its content.
    return nullptr;
}

void MainContentComponent::getAllCommands (juce::Array<juce::CommandID>& ids)
{
    ids.addArray (commandsPerformedBy (Performer::content));
}

void MainContentComponent::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    const auto* command = findCommand (id);
    if (command == nullptr)
        return;

    describe (*command, info);
    const auto running = isTransferRunning();

    switch (command->id)
    {
        case CommandId::readList:
        case CommandId::writeList:
        case CommandId::writeGong:
        case CommandId::saveGong:
        case CommandId::saveUnit:
        case CommandId::applyUnit:
        case CommandId::saveWindowAsUnit:
        case CommandId::refreshPorts:
        case CommandId::addNetworkPort:
            info.setActive (! running);   // as the buttons are
            break;

        case CommandId::writeSecondGong:
            // Only the panel that shows says which file goes out; a hidden
            // one would write a path nobody looked at.
            info.setActive (! running && gongRPanel.isVisible());
            break;

        case CommandId::removeNetworkPort:
            info.setActive (! running && portSelector.chosenIsNetworkPort());
            break;

        case CommandId::stopTransfer:
            info.setActive (running);
            break;

        case CommandId::checkGongsAfterWriting:
            // A write reads the setting when it starts: it may change meanwhile.
            info.setTicked (settings.checkGongAfterWriting());
            break;

        case CommandId::showHistory:
        case CommandId::showAbout:
        case CommandId::toggleFileNameField:
        case CommandId::toggleSecondGong:
        case CommandId::quit:
            break;
    }
}

bool MainContentComponent::perform (const InvocationInfo& info)
{
    switch (info.commandID)
    {
        case CommandId::readList:               readPhoneNumbers(); return true;
        case CommandId::writeList:              phoneList.requestWrite(); return true;
        case CommandId::writeGong:              gongPanel.requestWrite(); return true;
        case CommandId::writeSecondGong:        gongRPanel.requestWrite(); return true;
        case CommandId::saveGong:               saveGong(); return true;
        case CommandId::saveUnit:               saveUnit(); return true;
        case CommandId::saveWindowAsUnit:       saveWindowAsUnit(); return true;
        case CommandId::applyUnit:              applyUnit(); return true;
        case CommandId::refreshPorts:           portSelector.refresh(); return true;
        case CommandId::addNetworkPort:         showAddNetworkPort(); return true;
        case CommandId::removeNetworkPort:      portSelector.removeChosenNetworkPort(); return true;
        case CommandId::checkGongsAfterWriting: setCheckGongAfterWriting (! settings.checkGongAfterWriting()); return true;
        case CommandId::showHistory:            showHistory(); return true;
        case CommandId::showAbout:              showAbout(); return true;
        case CommandId::stopTransfer:           jobs.requestCancel(); return true;
        case CommandId::toggleFileNameField:    phoneList.setFileNameShown (! phoneList.isFileNameShown()); return true;
        case CommandId::toggleSecondGong:       showSecondGong (! gongRPanel.isVisible()); return true;
        default:                     return false;
    }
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

    const auto& log = jobs.log();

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
    return jobs.isRunning() || applyingUnits;
}

void MainContentComponent::requestQuit (std::function<void()> quit)
{
    // The units are the dialog's: it asks before they are stopped, and the
    // window quits only once they have closed their files.
    if (applyingUnits)
    {
        tell (*this, "Units Being Written", "Units are being written in the Apply Unit dialog. Stop them there "
              "(Cancel) or let them finish, then quit.", juce::MessageBoxIconType::WarningIcon);
        return;
    }

    // A running transfer's question first, then the list's.
    jobs.requestQuit (std::move (quit), [this] (std::function<void (bool)> answered)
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

void MainContentComponent::setSaveFileChooserForTesting (std::function<juce::File()> chooser)
{
    saveFileChooserOverride = std::move (chooser);
}

void MainContentComponent::setBundleModelChooserForTesting (std::function<juce::String (const juce::StringArray&)> chooser)
{
    bundleModelChooserOverride = std::move (chooser);
}

void MainContentComponent::setUnitSaveChooserForTesting (std::function<juce::File()> chooser)
{
    unitSaveChooserOverride = std::move (chooser);
}

void MainContentComponent::setUnitOpenChooserForTesting (std::function<juce::File (const juce::File&)> chooser)
{
    unitOpenChooserOverride = std::move (chooser);
}

void MainContentComponent::setUnitApplyWorkForTesting (
    std::function<jobs::UnitResult (const jobs::Target&, const jobs::ApplyOptions&, const jobs::JobMonitor&)> work)
{
    unitApplyWorkOverride = std::move (work);
}

void MainContentComponent::setPortListerForTesting (PortSelector::Lister listPorts)
{
    portSelector.setListerForTesting (std::move (listPorts));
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

//==============================================================================
DeviceJob MainContentComponent::newJob (jobs::JobKind kind, const juce::String& deviceFile) const
{
    DeviceJob job;
    job.kind = kind;
    job.port = portSelector.selectedPortInfo();
    job.deviceFile = deviceFile;
    return job;
}

void MainContentComponent::readPhoneNumbers()
{
    if (isTransferRunning())
        return;   // the buttons are disabled meanwhile

    const auto deviceFile = phoneList.getDeviceFileName();

    auto job = newJob (jobs::JobKind::readList, deviceFile);
    job.startText = "Reading...";
    job.action = "Reading " + deviceFile;
    job.work = [port = portSelector.selectedPort(), file = deviceFile.toStdString()] (const jobs::JobMonitor& monitor)
    {
        return jobs::readPhoneList (port, file, monitor);
    };
    job.whenSucceeded = [this] (const jobs::JobResult& read)
    {
        phoneList.setText (protocol::extractFileText (read.data));
    };

    jobs.start (std::move (job));
}

void MainContentComponent::writePhoneNumbers()
{
    const auto deviceFile = phoneList.getDeviceFileName();

    // The editor is read-only while the job runs: what it shows is what is written.
    const auto text = phoneList.getText();

    auto job = newJob (jobs::JobKind::writeList, deviceFile);
    job.startText = "Writing " + deviceFile + "...";
    job.action = "Writing " + deviceFile;
    job.work = [port = portSelector.selectedPort(), file = deviceFile.toStdString(),
                bytes = text.toStdString()] (const jobs::JobMonitor& monitor)
    {
        return jobs::writePhoneList (port, file, jobs::DeviceBytes { bytes }, monitor);
    };
    job.whenSucceeded = [this, text] (const jobs::JobResult&)
    {
        phoneList.setWritten (text);
    };

    jobs.start (std::move (job));
}

void MainContentComponent::writeGong (const juce::String& localPath, jobs::GongSlot slot)
{
    const juce::String deviceFile (jobs::gongDeviceFile (slot));
    settings.setGongFile (slot == jobs::GongSlot::first ? 0 : 1, localPath);

    // The local file is read on the worker, once, at the start of the job:
    // the bytes read are the bytes written, and a file that cannot be read
    // leaves the device's gong as it is.
    auto job = newJob (jobs::JobKind::writeGong, deviceFile);
    job.localFile = localPath;
    job.startText = "Writing " + deviceFile + "...";

    // With the check on, the read-back says "Checking gong.mp3" when it starts
    // (JobController) and counts the file's bytes again.
    const auto check = settings.checkGongAfterWriting() ? jobs::GongCheck::readBack : jobs::GongCheck::none;
    job.action = "Writing " + deviceFile;
    job.work = [port = portSelector.selectedPort(), slot, path = localPath.toStdString(), check] (const jobs::JobMonitor& monitor)
    {
        auto local = jobs::loadLocalFile (path, jobs::LocalFileKind::gong);

        if (! local.succeeded())
            return local;

        return jobs::writeGong (port, slot, jobs::DeviceBytes { std::move (local.data) }, monitor, check);
    };

    jobs.start (std::move (job));
}

DeviceGongAccess MainContentComponent::deviceGongAccess (jobs::GongSlot slot)
{
    DeviceGongAccess access;
    access.deviceFile = jobs::gongDeviceFile (slot);
    access.read = [this, slot] (std::function<void (const jobs::JobResult&)> whenDone)
    {
        return readGongForPreview (slot, std::move (whenDone));
    };

    // Jobs run one at a time: the one running is the preview's read.
    access.stopReading = [this] { jobs.requestCancel(); };
    access.save = [this, slot] (const std::string& bytes) { return saveGongBytes (slot, bytes); };
    return access;
}

bool MainContentComponent::readGongForPreview (jobs::GongSlot slot, std::function<void (const jobs::JobResult&)> whenDone)
{
    if (isTransferRunning())
        return false;

    const juce::String deviceFile (jobs::gongDeviceFile (slot));

    // Into memory only: the preview plays it, and saves it when asked.
    auto job = newJob (jobs::JobKind::readGong, deviceFile);
    job.startText = "Reading " + deviceFile + "...";
    job.action = "Reading " + deviceFile;
    job.work = [port = portSelector.selectedPort(), slot] (const jobs::JobMonitor& monitor)
    {
        return jobs::readGong (port, slot, monitor);
    };
    // A save of what it read (an empty gong too) names the port it came from in the job log.
    job.whenEnded = [this, slot, port = job.port, whenDone = std::move (whenDone)] (const jobs::JobResult& result)
    {
        previewReadPort[slot == jobs::GongSlot::first ? 0 : 1] = port;

        if (whenDone != nullptr)
            whenDone (result);
    };

    return jobs.start (std::move (job));
}

juce::String MainContentComponent::saveGongBytes (jobs::GongSlot slot, const std::string& bytes)
{
    const auto destination = chooseGongSaveFile (slot);

    if (destination == juce::File())
    {
        if (! isTransferRunning())
            statusBar.setText ("Gong file not saved");

        return "Gong file not saved";
    }

    const auto started = juce::Time::getMillisecondCounterHiRes();
    auto saved = jobs::saveLocalFile (jobs::LocalPath { destination.getFullPathName().toStdString() }, jobs::DeviceBytes { bytes },
                                      jobs::LocalFileKind::gong);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    // Where it went: the dialog that said so has gone.
    if (saved.succeeded())
    {
        saved.status = ("Gong file saved to " + destination.getFullPathName()).toStdString();
        saved.fileBytes = bytes.size();
    }

    const auto status = juce::String::fromUTF8 (saved.status.c_str());

    if (! isTransferRunning())
        statusBar.setText (status);

    // In the job log as the shortcut's save is, with the port the gong was read from.
    auto job = newJob (jobs::JobKind::saveGong, jobs::gongDeviceFile (slot));
    job.port = previewReadPort[slot == jobs::GongSlot::first ? 0 : 1];
    job.localFile = destination.getFullPathName();
    jobs.record (job, saved, seconds);

    return status;
}

void MainContentComponent::saveGong()
{
    // The dialog comes first: a cancelled dialog costs nothing on the device.
    const auto destination = chooseGongSaveFile (jobs::GongSlot::first);

    if (destination == juce::File())
    {
        statusBar.setText ("Gong file not saved");
        return;
    }

    const auto slot = jobs::GongSlot::first;
    const juce::String deviceFile (jobs::gongDeviceFile (slot));

    // saveGong writes the local file only when the read is whole, as a whole.
    auto job = newJob (jobs::JobKind::saveGong, deviceFile);
    job.localFile = destination.getFullPathName();
    job.startText = "Reading " + deviceFile + "...";
    job.action = "Reading " + deviceFile;
    job.work = [port = portSelector.selectedPort(), slot, path = destination.getFullPathName().toStdString()]
               (const jobs::JobMonitor& monitor)
    {
        return jobs::saveGong (port, slot, path, monitor);
    };

    jobs.start (std::move (job));
}

juce::File MainContentComponent::chooseGongSaveFile (jobs::GongSlot slot)
{
    const auto chosen = saveFileChooserOverride != nullptr
                          ? saveFileChooserOverride()
                          : chooseMp3File ("Save gong file...", Mp3Dialog::save,
                                           jobs::gongDeviceFile (slot), settings.lastSaveFolder());

    // The next save starts where this one went.
    if (chosen != juce::File())
        settings.setLastSaveFolder (chosen.getParentDirectory());

    return chosen;
}

//==============================================================================
void MainContentComponent::saveUnit()
{
    if (isTransferRunning())
        return;

    // The dialog first: a cancelled dialog costs nothing on the device.
    const auto destination = unitSaveChooserOverride != nullptr
                               ? unitSaveChooserOverride()
                               : chooseUnitFile ("Save unit...", Mp3Dialog::save, "unit.vx40unit", settings.lastSaveFolder());

    if (destination == juce::File())
    {
        statusBar.setText ("Unit not saved");
        return;
    }

    settings.setLastSaveFolder (destination.getParentDirectory());
    settings.setLastBundleFolder (destination.getParentDirectory());

    auto job = newJob (jobs::JobKind::saveUnit, {});
    job.localFile = destination.getFullPathName();
    job.startText = "Reading the unit...";
    job.action = "Reading the unit";
    job.fileAction = "Reading";

    // Read and written on the worker: the bundle file too may be slow to write.
    // The model the unit said, offered when the window's files are saved as a bundle.
    auto said = std::make_shared<std::optional<std::string>>();
    job.whenSucceeded = [this, said, port = portSelector.selectedPortInfo().identity()] (const jobs::JobResult&)
    {
        if (said->has_value())
            identifiedModels[port] = **said;
    };

    job.work = [port = portSelector.selectedPort(), path = destination.getFullPathName().toStdString(), said]
               (const jobs::JobMonitor& monitor)
    {
        auto saved = jobs::readUnit (port, monitor);
        auto result = saved.result.job;
        *said = saved.result.identity.model;

        if (! result.succeeded())
            return result;

        const auto written = jobs::writeUnitBundle (jobs::LocalPath { path }, saved.contents, jobs::timestampNow(), VX40_VERSION);

        if (written.succeeded())
        {
            result.status = "Unit saved to " + path;
            return result;
        }

        result.outcome = jobs::Outcome::localFileFailed;
        result.cause = jobs::Cause::destinationUnwritable;
        result.status = "ERROR: couldn't save the unit: " + written.problem();
        return result;
    };

    jobs.start (std::move (job));
}

void MainContentComponent::applyUnit()
{
    if (isTransferRunning() || unitApplyWindow != nullptr)
        return;

    // Where the last bundle was: a site's bundles are kept together.
    const auto startIn = settings.lastBundleFolder() != juce::File() ? settings.lastBundleFolder() : settings.lastSaveFolder();
    const auto bundleFile = unitOpenChooserOverride != nullptr
                              ? unitOpenChooserOverride (startIn)
                              : chooseUnitFile ("Apply unit...", Mp3Dialog::open, {}, startIn);

    if (bundleFile == juce::File())
        return;

    settings.setLastBundleFolder (bundleFile.getParentDirectory());

    // The whole bundle is checked before any port is opened: a refused one
    // only says why. A list without a number passes here, for the dialog
    // asks the empty-list question before it writes one.
    auto checked = jobs::checkUnitBundle (jobs::LocalPath { bundleFile.getFullPathName().toStdString() }, false, true);

    if (const auto* refusal = std::get_if<jobs::BundleRefusal> (&checked))
    {
        const auto why = juce::String::fromUTF8 (refusal->text.c_str());
        statusBar.setText ("ERROR: " + bundleFile.getFileName() + " cannot be applied: " + why);

        // The sentence first and the path last: the box breaks a sentence
        // between words and a path only after its separators.
        const auto path = bundleFile.getFullPathName();
        tell (*this, "Unit Bundle Refused",
              bundleFile.getFileName() + " cannot be applied: " + why + (why.contains (path) ? juce::String() : "\n\n" + path),
              juce::MessageBoxIconType::WarningIcon);
        return;
    }

    auto bundle = std::get<jobs::CheckedBundle> (std::move (checked));

    UnitApplyDialog::Setup setup;
    setup.bundleName = bundleFile.getFileName();
    setup.listWithoutNumber = jobs::listHoldsNoNumber (bundle);
    setup.ports = portSelector.listedPorts();
    setup.work = unitApplyWorkOverride != nullptr ? unitApplyWorkOverride : UnitApplyDialog::applyUnitWork (bundle);
    setup.checkWork = UnitApplyDialog::checkUnitWork (bundle);
    setup.bundle = std::move (bundle);
    setup.bundlePath = bundleFile.getFullPathName().toStdString();
    setup.chooseReportFile = reportChooserOverride;
    setup.onRunningChanged = [safe = juce::Component::SafePointer<MainContentComponent> (this)] (bool running)
    {
        if (safe != nullptr)
            safe->unitsApplying (running);
    };

    // Each unit in the job log as the window's own jobs are, from the unit's
    // thread; the model it said is offered when the window's files are saved
    // as a bundle for it.
    const auto recordAs = [this, log = jobs.log(), localFile = bundleFile.getFullPathName().toStdString()] (jobs::JobKind job)
    {
        return [job, log, localFile, safe = juce::Component::SafePointer<MainContentComponent> (this)]
               (const jobs::Target& target, const jobs::UnitResult& result, double seconds)
        {
            const auto record = jobs::unitJobRecord (job, target, localFile, result, seconds);
            log.append (record);

            if (result.identity.model.has_value())
                juce::MessageManager::callAsync ([safe, port = target.identity, model = *result.identity.model]
                {
                    if (safe != nullptr)
                        safe->identifiedModels[port] = model;
                });
        };
    };

    setup.record = recordAs (jobs::JobKind::applyUnit);
    setup.checkRecord = recordAs (jobs::JobKind::checkUnit);

    // The ticks come back as the operator left them, port by port.
    setup.rememberedTicks = settings.unitApplyTicks();
    setup.onTickChosen = [this] (const std::wstring& identity, bool ticked) { settings.setUnitApplyTick (identity, ticked); };

    // Once the dialog has gone, the status line says what it came to, not where to look.
    setup.onClosed = [safe = juce::Component::SafePointer<MainContentComponent> (this),
                      name = bundleFile.getFileName()] (const juce::String& summary)
    {
        if (safe != nullptr && ! safe->isTransferRunning())
            safe->statusBar.setText (summary.isNotEmpty() ? name + ": " + summary : name + " not applied");
    };

    unitApplyWindow = UnitApplyDialog::show (*this, std::move (setup));
}

UnitApplyDialog* MainContentComponent::unitApplyDialog() const
{
    auto* window = unitApplyWindow.getComponent();
    return window != nullptr ? dynamic_cast<UnitApplyDialog*> (window->getContentComponent()) : nullptr;
}

void MainContentComponent::saveWindowAsUnit()
{
    if (isTransferRunning())
        return;

    WindowBundleRequest request;
    const auto list = phoneList.getText();
    if (list.isNotEmpty())
        request.listText = list;

    request.gongPath = gongPanel.getFileName().trim();
    if (gongRPanel.isVisible())
        request.secondGongPath = gongRPanel.getFileName().trim();

    // The chosen port's unit, when it said its model this session, comes first.
    request.models.add ("VX40");
    if (const auto found = identifiedModels.find (portSelector.selectedPortInfo().identity()); found != identifiedModels.end())
        request.models.insert (0, juce::String::fromUTF8 (found->second.c_str()));
    request.models.removeDuplicates (false);

    request.programVersion = VX40_VERSION;

    if (bundleModelChooserOverride != nullptr)
        request.askModel = [chooser = bundleModelChooserOverride] (const juce::StringArray& offered, std::function<void (const juce::String&)> chosen)
        {
            chosen (chooser (offered));
        };

    request.chooseDestination = [this]
    {
        const auto chosen = unitSaveChooserOverride != nullptr
                              ? unitSaveChooserOverride()
                              : chooseUnitFile ("Save as unit bundle...", Mp3Dialog::save, "site.vx40unit", settings.lastSaveFolder());

        if (chosen != juce::File())
            settings.setLastSaveFolder (chosen.getParentDirectory());

        return chosen;
    };

    request.ended = [safe = juce::Component::SafePointer<MainContentComponent> (this)] (const juce::String& status, bool)
    {
        if (safe != nullptr)
            safe->statusBar.setText (status);
    };

    saveWindowAsBundle (*this, std::move (request));
}

void MainContentComponent::unitsApplying (bool running)
{
    applyingUnits = running;
    portSelector.setJobRunning (running);
    setControlsForJob (running, false);
    statusBar.setText (running ? "Applying a unit bundle..." : "Unit bundle applied (see the Apply Unit dialog)");
    commandStateChanged();
}

} // namespace vx40::ui
