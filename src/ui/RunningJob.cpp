// A device job from the window's side: started on the message thread, run on
// the worker, watched through the status line, ended on the message thread.

#include "MainContentComponent.h"

namespace
{
    // The status line follows progress at most ten times a second.
    constexpr int progressIntervalMs = 100;
}

bool MainContentComponent::isTransferRunning() const noexcept
{
    return jobRunner.isRunning();
}

bool MainContentComponent::startJob (JobPlan plan)
{
    if (! jobRunner.start (std::move (plan.work), [this] (vx40jobs::JobResult result) { finishJob (result); }))
        return false;

    ++jobSerial;
    runningJob = std::move (plan);
    timeLeft.reset();

    setJobControlsEnabled (false, runningJob->phoneList);
    setStatus (runningJob->startText);

    // A confirmation box usually stood over the window a moment ago; without a
    // compositor the area it leaves would show it until something is drawn there.
    repaint();
    cancelButton.setVisible (true);
    startTimer (progressIntervalMs);

    // A disabled control gives its focus away; Escape must still reach keyPressed().
    if (isShowing() && ! hasKeyboardFocus (true))
        grabKeyboardFocus();

    return true;
}

void MainContentComponent::finishJob (const vx40jobs::JobResult& result)
{
    stopTimer();

    const auto plan = std::move (*runningJob);
    runningJob.reset();

    // A question about stopping a job that has ended by itself has no answer left.
    if (stopWriteQuestion != nullptr)
        stopWriteQuestion->exitModalState (0);

    cancelButton.setVisible (false);
    cancelButton.setEnabled (true);
    setJobControlsEnabled (true, plan.phoneList);

    if (result.succeeded() && plan.whenSucceeded != nullptr)
        plan.whenSucceeded (result);

    if (result.succeeded())
        rememberPortUsed();

    // Ports that came or went meanwhile.
    if (refreshWhenJobEnds)
    {
        refreshWhenJobEnds = false;
        refreshPorts();
    }

    setStatus (result.status);

    if (quitWhenStopped != nullptr)
    {
        const auto quit = std::move (quitWhenStopped);
        quitWhenStopped = nullptr;
        quit();
    }
}

void MainContentComponent::setJobControlsEnabled (bool enabled, bool phoneListJob)
{
    // Whatever would start another job or change the port of this one.
    for (auto* control : { static_cast<juce::Component*> (&portComboBox), static_cast<juce::Component*> (&refreshPortsButton),
                           static_cast<juce::Component*> (&readFileButton), static_cast<juce::Component*> (&writeFileButton),
                           static_cast<juce::Component*> (&fileNameEditor) })
        control->setEnabled (enabled);

    gongPanel.setTransferControlsEnabled (enabled);
    gongRPanel.setTransferControlsEnabled (enabled);

    // A list write sends what the editor showed when it started, and a list
    // read replaces the editor's text at its end: meanwhile it is read-only.
    // A gong job leaves it alone.
    if (phoneListJob)
        phoneNumbersEditor.setReadOnly (! enabled);
}

void MainContentComponent::timerCallback()
{
    showProgress();
}

void MainContentComponent::showProgress()
{
    if (! runningJob.has_value())
        return;

    if (jobRunner.cancelRequested())
    {
        cancelButton.setEnabled (false);   // asked once; the job is closing the device file
        setStatus (stoppingText (quitWhenStopped != nullptr ? "Quitting" : "Cancelling"));
        return;
    }

    const auto progress = jobRunner.progress();

    if (! progress.reported)
        return;   // the start text stays until data moves

    timeLeft.add (juce::Time::getMillisecondCounterHiRes() / 1000.0, progress.done);

    const auto secondsLeft = progress.expected > 0 ? timeLeft.secondsLeft (progress.expected) : std::nullopt;
    setStatus (progressText (runningJob->action, progress.done, progress.expected, secondsLeft));
}

juce::String MainContentComponent::stoppingText (const juce::String& what) const
{
    return what + "... closing " + runningJob->deviceFile + " on the device";
}
