// Stopping a running job: Cancel (Escape or the status row's button), and
// quitting while a job runs. A read stops at once and loses nothing on the
// device; a write is stopped only after the operator has agreed, because the
// device's file stays incomplete until it is written again whole (opening it
// for writing emptied it). Either way the job closes the device file and the
// port before it ends.

#include "MainContentComponent.h"

namespace
{
    /** "gong (gongR.mp3)" or "phone-number list (backup.txt)". */
    juce::String deviceFileRole (bool phoneList, const juce::String& deviceFile)
    {
        return juce::String (phoneList ? "phone-number list" : "gong") + " (" + deviceFile + ")";
    }
}

void MainContentComponent::requestCancel()
{
    if (! runningJob.has_value() || jobRunner.cancelRequested())
        return;

    if (runningJob->writes)
    {
        askBeforeStoppingWrite();
        return;
    }

    jobRunner.cancel();
    showProgress();
}

void MainContentComponent::askBeforeStoppingWrite()
{
    if (stopWriteQuestion != nullptr)
        return;   // asked already

    const auto& job = *runningJob;
    auto* question = new juce::AlertWindow ("Stop Writing",
                                            "Stop writing " + job.deviceFile + " now?\n\n"
                                            "The device's " + deviceFileRole (job.phoneList, job.deviceFile)
                                            + " stays incomplete until it is written again whole.",
                                            juce::MessageBoxIconType::WarningIcon,
                                            this);
    question->addButton ("Stop writing", 1);
    question->addButton ("Keep writing", 0);   // Escape answers this too

    stopWriteQuestion = question;

    juce::Component::SafePointer<MainContentComponent> self (this);
    question->enterModalState (true, juce::ModalCallbackFunction::create ([self, serial = jobSerial] (int answer)
    {
        // Dismissed when the write ended by itself (answer 0), or a late answer: nothing to stop.
        if (self == nullptr || answer != 1 || ! self->runningJob.has_value() || self->jobSerial != serial)
            return;

        self->jobRunner.cancel();
        self->showProgress();
    }), true);
}

void MainContentComponent::requestQuit (std::function<void()> quit)
{
    if (! isTransferRunning())
    {
        quit();
        return;
    }

    if (quitQuestionShowing || quitWhenStopped != nullptr)
        return;   // asked already, or quitting once the job has stopped

    const auto& job = *runningJob;
    const auto consequence = job.writes
        ? "Quitting now stops it: the device's " + deviceFileRole (job.phoneList, job.deviceFile)
              + " stays incomplete until it is written again whole."
        : juce::String ("Quitting now stops it; nothing on the device is lost.");

    quitQuestionShowing = true;
    juce::Component::SafePointer<MainContentComponent> self (this);

    juce::AlertWindow::showOkCancelBox (juce::AlertWindow::WarningIcon,
                                        "Transfer Running",
                                        "A transfer is running: " + job.action + ".\n\n" + consequence,
                                        "Quit",
                                        "Keep running",
                                        this,
                                        juce::ModalCallbackFunction::create ([self, quit] (int answer)
                                        {
                                            if (self == nullptr)
                                                return;

                                            self->quitQuestionShowing = false;

                                            if (answer != 1)
                                                return;   // no answer keeps the job running

                                            if (! self->isTransferRunning())
                                            {
                                                quit();   // it has ended meanwhile
                                                return;
                                            }

                                            // The job closes the device file and the port, then finishJob() quits.
                                            self->quitWhenStopped = quit;
                                            self->jobRunner.cancel();
                                            self->showProgress();
                                        }));
}
