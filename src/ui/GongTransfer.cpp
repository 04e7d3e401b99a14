#include "MainContentComponent.h"

#include "FileDialogs.h"

#include <audio/Mp3Probe.h>
#include <jobs/DeviceJobs.h>

void MainContentComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (isTransferRunning())
        return;   // a Write pressed just before a job started

    if (source == &gongPanel)
        confirmGongWrite (gongPanel.getFileName(), vx40jobs::GongSlot::first);
    else if (source == &gongRPanel)
        confirmGongWrite (gongRPanel.getFileName(), vx40jobs::GongSlot::second);
}

void MainContentComponent::confirmGongWrite (const juce::String& localPath, vx40jobs::GongSlot slot)
{
    juce::Component::SafePointer<MainContentComponent> self (this);

    const auto confirmOverwrite = [self, localPath, slot]
    {
        if (self == nullptr)
            return;

        juce::AlertWindow::showOkCancelBox (juce::AlertWindow::QuestionIcon,
                                            "Confirm Overwrite",
                                            "Are you sure you want to overwrite audio gong?",
                                            "Yes",
                                            "No",
                                            self,
                                            juce::ModalCallbackFunction::create ([self, localPath, slot] (int result)
                                            {
                                                if (self != nullptr)
                                                    self->writeGong (result, localPath, slot);
                                            }));
    };

    // The device plays only MP3: a WAV, a text or a half-downloaded file would
    // leave it without a gong. Such a file is sent only when the operator says
    // so. (A path that names no readable file is left to the job, which says so.)
    const auto file = juce::File::isAbsolutePath (localPath) ? juce::File (localPath) : juce::File();

    if (! file.existsAsFile() || probeMp3File (localPath.toStdString()).looksLikeMp3)
    {
        confirmOverwrite();
        return;
    }

    juce::AlertWindow::showOkCancelBox (juce::AlertWindow::WarningIcon,
                                        "Not an MP3 File",
                                        "This file does not look like an MP3 file. Write it to the device anyway?",
                                        "Yes",
                                        "No",
                                        this,
                                        juce::ModalCallbackFunction::create ([confirmOverwrite] (int result)
                                        {
                                            if (result == 1)
                                                confirmOverwrite();
                                        }));
}

void MainContentComponent::writeGong (int dialogResult, const juce::String& localPath, vx40jobs::GongSlot slot)
{
    if (dialogResult != 1)
        return;

    const juce::String deviceFile (vx40jobs::gongDeviceFile (slot));
    settings.setGongFile (slot == vx40jobs::GongSlot::first ? 0 : 1, localPath);

    // The local file is read on the worker too, at the start of the job.
    JobPlan plan;
    plan.deviceFile = deviceFile;
    plan.writes = true;
    plan.startText = "Writing " + deviceFile + "...";
    plan.action = "Writing " + deviceFile;
    plan.work = [port = selectedPort(), slot, path = localPath.toStdString()] (const vx40jobs::JobMonitor& monitor)
    {
        return vx40jobs::writeGong (port, slot, path, monitor);
    };

    startJob (std::move (plan));
}

void MainContentComponent::saveGong()
{
    // The dialog comes first: a cancelled dialog costs nothing on the device.
    const auto destination = chooseGongSaveFile();

    if (destination == juce::File())
    {
        setStatus ("Gong file not saved");
        return;
    }

    const auto slot = vx40jobs::GongSlot::first;
    const juce::String deviceFile (vx40jobs::gongDeviceFile (slot));

    // saveGong writes the local file only when the read is whole, as a whole.
    JobPlan plan;
    plan.deviceFile = deviceFile;
    plan.startText = "Reading " + deviceFile + "...";
    plan.action = "Reading " + deviceFile;
    plan.work = [port = selectedPort(), slot, path = destination.getFullPathName().toStdString()]
                (const vx40jobs::JobMonitor& monitor)
    {
        return vx40jobs::saveGong (port, slot, path, monitor);
    };

    startJob (std::move (plan));
}

juce::File MainContentComponent::chooseGongSaveFile()
{
    const auto chosen = saveFileChooserOverride != nullptr
                          ? saveFileChooserOverride()
                          : chooseMp3File ("Save gong file...", Mp3Dialog::save,
                                           vx40jobs::gongDeviceFile (vx40jobs::GongSlot::first), settings.lastSaveFolder());

    // The next save starts where this one went.
    if (chosen != juce::File())
        settings.setLastSaveFolder (chosen.getParentDirectory());

    return chosen;
}
