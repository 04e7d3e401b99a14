#include "MainContentComponent.h"

#include "FileDialogs.h"

#include <jobs/DeviceJobs.h>

void MainContentComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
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

    setStatus (vx40jobs::writeGong (selectedPort(), slot, localPath.toStdString()).status);
}

void MainContentComponent::saveGong()
{
    // The device file and the port are closed before the dialog opens.
    const auto read = vx40jobs::readGong (selectedPort(), vx40jobs::GongSlot::first);

    if (! read.succeeded())
    {
        setStatus (read.status);
        return;
    }

    const auto destination = chooseGongSaveFile();

    if (destination == juce::File())
    {
        setStatus ("Gong file not saved");
        return;
    }

    setStatus (vx40jobs::storeGongFile (destination.getFullPathName().toStdString(), read.data).status);
}

juce::File MainContentComponent::chooseGongSaveFile()
{
    if (saveFileChooserOverride)
        return saveFileChooserOverride();

    return chooseMp3File ("Save gong file...", Mp3Dialog::save, vx40jobs::gongDeviceFile (vx40jobs::GongSlot::first));
}
