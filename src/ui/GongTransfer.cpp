#include "MainContentComponent.h"

#include "FileDialogs.h"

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

    juce::AlertWindow::showOkCancelBox (juce::AlertWindow::QuestionIcon,
                                        "Confirm Overwrite",
                                        "Are you sure you want to overwrite audio gong?",
                                        "Yes",
                                        "No",
                                        this,
                                        juce::ModalCallbackFunction::create ([self, localPath, slot] (int result)
                                        {
                                            if (self != nullptr)
                                                self->writeGong (result, localPath, slot);
                                        }));
}

void MainContentComponent::writeGong (int dialogResult, const juce::String& localPath, vx40jobs::GongSlot slot)
{
    if (dialogResult != 1)
        return;

    const juce::String deviceFile (vx40jobs::gongDeviceFile (slot));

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
    if (saveFileChooserOverride)
        return saveFileChooserOverride();

    return chooseMp3File ("Save gong file...", Mp3Dialog::save, vx40jobs::gongDeviceFile (vx40jobs::GongSlot::first));
}
