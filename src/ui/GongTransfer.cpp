#include "MainContentComponent.h"

#include "FileDialogs.h"

#include <protocol/OnScopeExit.h>
#include <serial/SerialPortDriver.h>

namespace
{
    const char* const firstGongDeviceFile = "gong.mp3";
    const char* const secondGongDeviceFile = "gongR.mp3";
}

void MainContentComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &gongPanel)
        confirmGongWrite (gongPanel.getFileName(), firstGongDeviceFile);
    else if (source == &gongRPanel)
        confirmGongWrite (gongRPanel.getFileName(), secondGongDeviceFile);
}

void MainContentComponent::confirmGongWrite (const juce::String& localPath, const juce::String& deviceFileName)
{
    juce::Component::SafePointer<MainContentComponent> self (this);

    juce::AlertWindow::showOkCancelBox (juce::AlertWindow::QuestionIcon,
                                        "Confirm Overwrite",
                                        "Are you sure you want to overwrite audio gong?",
                                        "Yes",
                                        "No",
                                        this,
                                        juce::ModalCallbackFunction::create ([self, localPath, deviceFileName] (int result)
                                        {
                                            if (self != nullptr)
                                                self->writeGong (result, localPath, deviceFileName);
                                        }));
}

void MainContentComponent::writeGong (int dialogResult, const juce::String& localPath, const juce::String& deviceFileName)
{
    if (dialogResult != 1)
        return;

    setStatus (runOnSelectedPort ([&] (SerialPortDriver& driver) -> juce::String
    {
        // The local file is read before the device file is opened: opening a
        // device file for writing empties it, and a gong the device already
        // has must not be lost to a local file that cannot be read.
        juce::MemoryBlock gong;
        const juce::File localFile (juce::File::isAbsolutePath (localPath) ? juce::File (localPath) : juce::File());

        if (! localFile.existsAsFile() || ! localFile.loadFileAsData (gong)
             || (juce::int64) gong.getSize() != localFile.getSize())
            return "ERROR: couldn't read gong file";

        const auto handle = driver.openFile (deviceFileName.toStdString(), true);

        if (handle < 1)
            return "ERROR: couldn't open gong file";

        OnScopeExit closeDeviceFile ([&driver, handle] { driver.closeFile (handle); });

        std::string answer;
        const auto written = driver.writeFileData (handle, gong.getData(), static_cast<uint32_t> (gong.getSize()), answer);

        return written ? "Gong file written" : "ERROR: couldn't write gong file";
    }));
}

void MainContentComponent::saveGong()
{
    setStatus (runOnSelectedPort ([&] (SerialPortDriver& driver) -> juce::String
    {
        const auto handle = driver.openFile (firstGongDeviceFile, false);

        if (handle < 1)
            return "ERROR: couldn't open gong file";

        juce::MemoryBlock gong;

        {
            // The device file is closed before the dialog opens; the port stays open.
            OnScopeExit closeDeviceFile ([&driver, handle] { driver.closeFile (handle); });

            if (! driver.readFileData (handle, gong))
                return "ERROR: couldn't read gong file";

            if (gong.getSize() == 0)
                return "ERROR: gong file is empty";
        }

        const auto destination = chooseGongSaveFile();

        if (destination == juce::File())
            return "Gong file not saved";

        // replaceWithData writes a temporary file beside the chosen one and moves it
        // into place, so a failed write leaves an existing file as it was.
        if (! destination.replaceWithData (gong.getData(), gong.getSize()))
            return "ERROR: couldn't save gong file";

        return "Gong file saved";
    }));
}

juce::File MainContentComponent::chooseGongSaveFile()
{
    if (saveFileChooserOverride)
        return saveFileChooserOverride();

    return chooseMp3File ("Save gong file...", Mp3Dialog::save, firstGongDeviceFile);
}
