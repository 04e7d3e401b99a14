#include "JobController.h"

#include "Questions.h"

namespace
{
    // The status line follows progress at most ten times a second.
    constexpr int progressIntervalMs = 100;

    /** "gong (gongR.mp3)" or "phone-number list (backup.txt)". */
    juce::String deviceFileRole (bool phoneList, const juce::String& deviceFile)
    {
        return juce::String (phoneList ? "phone-number list" : "gong") + " (" + deviceFile + ")";
    }
}

JobController::JobController (juce::Component& windowToUse, StatusBar& statusToUse)
    : window (windowToUse), status (statusToUse)
{
}

JobController::~JobController()
{
    if (stopWriteQuestion != nullptr)
        stopWriteQuestion->exitModalState (0);
}

bool JobController::isRunning() const noexcept
{
    return runner.isRunning();
}

bool JobController::start (DeviceJob job)
{
    if (! runner.start (recorded (job), [this] (vx40jobs::JobResult result) { finish (result); }))
        return false;

    ++jobSerial;
    runningJob = std::move (job);
    timeLeft.reset();

    if (onStarted != nullptr)
        onStarted (*runningJob);

    status.setText (runningJob->startText);
    status.showCancel (true);
    startTimer (progressIntervalMs);
    return true;
}

JobRunner::Work JobController::recorded (const DeviceJob& job)
{
    vx40jobs::JobRecord record;
    record.portIdentity = juce::String (job.port.identity().c_str()).toStdString();
    record.portName = juce::String (job.port.displayName.c_str()).toStdString();
    record.job = job.name.toStdString();
    record.deviceFile = job.deviceFile.toStdString();
    record.localFile = job.localFile.toStdString();

    // The record is written on the worker once the port is closed: the window
    // never waits for the log's lock or its disk.
    return [this, work = job.work, record] (const vx40jobs::JobMonitor& monitor) mutable
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        auto result = work (monitor);

        // The job tells the file bytes it moved: its progress may run over more
        // than the file (a gong write with its read-back counts both halves).
        record.bytes = result.fileBytes;
        record.time = vx40jobs::timestampNow();
        record.seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        record.outcome = vx40jobs::outcomeName (result.outcome);
        record.status = result.status;
        lastRecordFailed = ! jobLog.append (record);

        return result;
    };
}

void JobController::finish (const vx40jobs::JobResult& result)
{
    stopTimer();

    const auto job = std::move (*runningJob);
    runningJob.reset();

    // A question about stopping a job that has ended by itself has no answer left.
    if (stopWriteQuestion != nullptr)
        stopWriteQuestion->exitModalState (0);

    status.showCancel (false);

    if (onEnded != nullptr)
        onEnded (job, result);

    status.setText (result.status);

    // Said once: the next jobs would only repeat it.
    if (lastRecordFailed && ! recordFailureTold)
    {
        recordFailureTold = true;
        status.setTooltipNote ("The job log could not be written: " + juce::String::fromUTF8 (jobLog.path().c_str()));
    }

    if (quitWhenStopped != nullptr)
    {
        const auto quit = std::move (quitWhenStopped);
        quitWhenStopped = nullptr;
        quit();
    }
}

void JobController::timerCallback()
{
    showProgress();
}

void JobController::showProgress()
{
    if (! runningJob.has_value())
        return;

    if (runner.cancelRequested())
    {
        status.setCancelEnabled (false);   // asked once; the job is closing the device file
        status.setText (stoppingText (quitWhenStopped != nullptr ? "Quitting" : "Cancelling"));
        return;
    }

    const auto progress = runner.progress();

    if (! progress.reported)
        return;   // the start text stays until data moves

    timeLeft.add (juce::Time::getMillisecondCounterHiRes() / 1000.0, progress.done, progress.expected);

    const auto secondsLeft = progress.expected > 0 ? timeLeft.secondsLeft() : std::nullopt;
    status.setText (progressText (runningJob->action, progress.done, progress.expected, secondsLeft));
}

juce::String JobController::stoppingText (const juce::String& what) const
{
    return what + "... closing " + runningJob->deviceFile + " on the device";
}

void JobController::stopJob()
{
    runner.cancel();
    showProgress();
}

void JobController::requestCancel()
{
    if (! runningJob.has_value() || runner.cancelRequested())
        return;

    if (runningJob->writes)
    {
        askBeforeStoppingWrite();
        return;
    }

    stopJob();
}

void JobController::askBeforeStoppingWrite()
{
    if (stopWriteQuestion != nullptr)
        return;   // asked already

    const auto& job = *runningJob;
    auto* question = new juce::AlertWindow ("Stop Writing",
                                            questionLines ("Stop writing " + job.deviceFile + " now?\n\n"
                                                           "The device's " + deviceFileRole (job.phoneList, job.deviceFile)
                                                           + " stays incomplete until it is written again whole."),
                                            juce::MessageBoxIconType::WarningIcon,
                                            &window);
    question->addButton ("Stop writing", 1);
    question->addButton ("Keep writing", 0);   // Escape answers this too

    stopWriteQuestion = question;

    juce::WeakReference<JobController> self (this);
    question->enterModalState (true, juce::ModalCallbackFunction::create ([self, serial = jobSerial] (int answer)
    {
        // Dismissed when the write ended by itself (answer 0), or a late answer: nothing to stop.
        if (self == nullptr || answer != 1 || ! self->runningJob.has_value() || self->jobSerial != serial)
            return;

        self->stopJob();
    }), true);
}

void JobController::requestQuit (std::function<void()> quit)
{
    if (! isRunning())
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
    juce::WeakReference<JobController> self (this);

    juce::AlertWindow::showOkCancelBox (juce::AlertWindow::WarningIcon,
                                        "Transfer Running",
                                        questionLines ("A transfer is running: " + job.action + ".\n\n" + consequence),
                                        "Quit",
                                        "Keep running",
                                        &window,
                                        juce::ModalCallbackFunction::create ([self, quit] (int answer)
                                        {
                                            if (self == nullptr)
                                                return;

                                            self->quitQuestionShowing = false;

                                            if (answer != 1)
                                                return;   // no answer keeps the job running

                                            if (! self->isRunning())
                                            {
                                                quit();   // it has ended meanwhile
                                                return;
                                            }

                                            // The job closes the device file and the port, then finish() quits.
                                            self->quitWhenStopped = quit;
                                            self->stopJob();
                                        }));
}
