/*
 * Turns the phone-list read and write into job plans for startJob(). A plan carries the texts to
 * show and a work function holding its own copies of port, file name and, for a write, the list,
 * so later changes to the controls don't reach it. A write starts with a question, and its plan is
 * made only after "Yes".
 */
#include "MainContentComponent.h"

#include <jobs/DeviceJobs.h>
#include <protocol/FileText.h>

void MainContentComponent::readPhoneNumbers()
{
    const auto deviceFile = fileNameEditor.getText();

    JobPlan plan;
    plan.deviceFile = deviceFile;
    plan.phoneList = true;
    plan.startText = "Reading...";
    plan.action = "Reading " + deviceFile;
    // With no port chosen selectedPort() gives an empty string; an unplugged choice still gives
    // its name.
    plan.work = [port = selectedPort(), file = deviceFile.toStdString()] (const vx40jobs::JobMonitor& monitor)
    {
        return vx40jobs::readPhoneList (port, file, monitor);
    };
    plan.whenSucceeded = [this] (const vx40jobs::JobResult& job)
    {
        phoneNumbersEditor.setText (phoneListText (job.data), true);
    };

    startJob (std::move (plan));
}

void MainContentComponent::confirmPhoneNumbersWrite()
{
    // The box is answered after this method has returned, when the component may be gone; the
    // pointer is then null and the answer is dropped.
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
    // "Yes" arrives as 1; "No" or a dismissed box gives 0 and writes nothing.
    if (dialogResult != 1)
        return;

    const auto deviceFile = fileNameEditor.getText();

    // The editor is read-only while the job runs: what it shows is what is written.
    JobPlan plan;
    plan.deviceFile = deviceFile;
    plan.writes = true;
    plan.phoneList = true;
    plan.startText = "Writing " + deviceFile + "...";
    plan.action = "Writing " + deviceFile;
    plan.work = [port = selectedPort(), file = deviceFile.toStdString(),
                 text = phoneNumbersEditor.getText().toStdString()] (const vx40jobs::JobMonitor& monitor)
    {
        return vx40jobs::writePhoneList (port, file, text, monitor);
    };

    startJob (std::move (plan));
}
