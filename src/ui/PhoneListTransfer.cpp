#include "MainContentComponent.h"

#include <jobs/DeviceJobs.h>
#include <protocol/FileText.h>

void MainContentComponent::readPhoneNumbers()
{
    setStatus ("Reading...");

    const auto job = vx40jobs::readPhoneList (selectedPort(), fileNameEditor.getText().toStdString());

    if (job.succeeded())
        phoneNumbersEditor.setText (phoneListText (job.data), true);

    setStatus (job.status);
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

    setStatus (vx40jobs::writePhoneList (selectedPort(), fileNameEditor.getText().toStdString(),
                                         phoneNumbersEditor.getText().toStdString()).status);
}
