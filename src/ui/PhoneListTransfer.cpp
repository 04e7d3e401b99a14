#include "MainContentComponent.h"

#include <protocol/DeviceFileName.h>
#include <protocol/FileText.h>
#include <protocol/OnScopeExit.h>
#include <serial/SerialPortDriver.h>

std::optional<std::string> MainContentComponent::deviceFileName()
{
    auto name = fileNameEditor.getText().toStdString();

    if (! isValidDeviceFileName (name))
    {
        setStatus (invalidDeviceFileNameStatus);
        return std::nullopt;
    }

    return name;
}

void MainContentComponent::readPhoneNumbers()
{
    const auto fileName = deviceFileName();

    if (! fileName.has_value())
        return;

    setStatus (runOnSelectedPort ([&] (SerialPortDriver& driver) -> juce::String
    {
        setStatus ("Reading...");

        const auto handle = driver.openFile (*fileName, false);

        if (handle < 1)
            return "ERROR: couldn't open file";

        OnScopeExit closeDeviceFile ([&driver, handle] { driver.closeFile (handle); });

        std::string answer;

        if (! driver.readFile (handle, answer))
            return "ERROR: couldn't read file";

        phoneNumbersEditor.setText (extractFileText (answer), true);
        return "Ready";
    }));
}

void MainContentComponent::confirmPhoneNumbersWrite()
{
    juce::Component::SafePointer<MainContentComponent> self (this);

    juce::AlertWindow::showOkCancelBox (juce::AlertWindow::QuestionIcon,
                                        "Confirm Overwrite",
                                        "Are you sure you want to overwrite device configuration?",
                                        "Yes",
                                        "No",
                                        this,
                                        juce::ModalCallbackFunction::create ([self] (int result)
                                        {
                                            if (self != nullptr)
                                                self->writePhoneNumbers (result);
                                        }));
}

void MainContentComponent::writePhoneNumbers (int dialogResult)
{
    if (dialogResult != 1)
        return;

    const auto fileName = deviceFileName();

    if (! fileName.has_value())
        return;

    setStatus (runOnSelectedPort ([&] (SerialPortDriver& driver) -> juce::String
    {
        const auto handle = driver.openFile (*fileName, true);

        if (handle < 1)
            return "ERROR: couldn't parse handle";

        OnScopeExit closeDeviceFile ([&driver, handle] { driver.closeFile (handle); });

        std::string answer;
        const auto written = driver.writeFile (handle, phoneNumbersEditor.getText().toStdString(), answer);

        return written ? "File written" : "ERROR: couldn't write file";
    }));
}
