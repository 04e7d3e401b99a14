#include "JobController.h"

#include "ShownText.h"

#include "Questions.h"

#include <jobs/ProgressText.h>

namespace vx40::ui
{

namespace
{
    // The status line follows progress at most ten times a second.
    constexpr int progressIntervalMs = 100;

    /** A write that was stopped: the device takes the file as it is once the
        data has stopped coming for its data time-out (3 s), and only then
        closes it and answers again. */
    const char* const stoppingWriteText = "Stopping: the device takes up to 3 s to finish the file";

    /** "gong (gongR.mp3)" or "phone-number list (backup.txt)". */
    juce::String deviceFileRole (bool phoneList, const juce::String& deviceFile)
    {
        return juce::String (phoneList ? "phone-number list" : "gong") + " (" + deviceFile + ")";
    }

    /** What the log keeps of `job` before it has run. */
    jobs::JobRecord recordOf (const DeviceJob& job)
    {
        return jobs::jobRecord (job.kind, job.port.identity(), job.port.displayName,
                                job.deviceFile.toStdString(), job.localFile.toStdString());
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
    if (! runner.start (recorded (job), [this] (jobs::JobResult result) { finish (result); }))
        return false;

    ++jobSerial;
    runningJob = std::move (job);
    timeLeft.reset();
    shownPhase = jobs::Phase::transferring;

    if (onStarted != nullptr)
        onStarted (*runningJob);

    status.setText (runningJob->startText);
    status.showCancel (true);
    startTimer (progressIntervalMs);
    return true;
}

JobRunner::Work JobController::recorded (const DeviceJob& job)
{
    auto record = recordOf (job);

    // The record is written on the worker once the port is closed: the window
    // never waits for the log's lock or its disk.
    return [this, work = job.work, record] (const jobs::JobMonitor& monitor) mutable
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        auto result = work (monitor);

        // The rest once it has run, as vx40ctl records its jobs.
        jobs::recordResult (record, result, (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0);
        lastRecordFailed = ! jobLog.append (record);

        return result;
    };
}

void JobController::finish (const jobs::JobResult& result)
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

    // Made visible from its bytes: one that is not UTF-8 shows as such.
    status.setText (shownText (result.status));
    tellIfRecordFailed (lastRecordFailed);

    if (quitWhenStopped != nullptr)
    {
        const auto quit = std::move (quitWhenStopped);
        quitWhenStopped = nullptr;
        quit();
    }
}

void JobController::tellIfRecordFailed (bool failed)
{
    // Said once: the next jobs would only repeat it.
    if (! failed || recordFailureTold)
        return;

    recordFailureTold = true;
    status.setTooltipNote ("The job log could not be written: " + juce::String::fromUTF8 (jobLog.path().c_str()));
}

void JobController::record (const DeviceJob& job, const jobs::JobResult& result, double seconds)
{
    auto record = recordOf (job);
    jobs::recordResult (record, result, seconds);
    tellIfRecordFailed (! jobLog.append (record));
}

void JobController::timerCallback()
{
    showProgress();
}

void JobController::showProgress()
{
    if (! runningJob.has_value())
        return;

    // The phase before the bytes: a new phase has set its count back first.
    const auto phase = runner.phase();

    if (runner.cancelRequested() || phase == jobs::Phase::stopping)
    {
        status.setCancelEnabled (false);   // asked once; the job is closing the device file
        status.setText (stoppingText());
        return;
    }

    if (phase != shownPhase)
    {
        // The check counts the file from 0 again, at a rate of its own.
        shownPhase = phase;
        timeLeft.reset();
    }

    const auto progress = runner.progress();

    if (! progress.reported)
        return;   // the start text stays until data moves

    timeLeft.add (juce::Time::getMillisecondCounterHiRes() / 1000.0, progress.done, progress.expected);

    // No figure until the estimate has one of its own.
    const auto secondsLeft = progress.expected > 0 ? timeLeft.secondsLeft() : std::nullopt;
    status.setText (juce::String::fromUTF8 (jobs::progressText (actionText().toStdString(), progress.done,
                                                            progress.expected, secondsLeft).c_str()));
}

juce::String JobController::actionText() const
{
    // A job of several files names the one it is on.
    const auto file = runningJob->fileAction.isNotEmpty() ? juce::String::fromUTF8 (runner.currentFile().c_str())
                                                          : juce::String();
    const auto deviceFile = file.isNotEmpty() ? file : runningJob->deviceFile;

    if (shownPhase == jobs::Phase::checking)
        return "Checking " + deviceFile;

    return file.isNotEmpty() ? runningJob->fileAction + " " + file : runningJob->action;
}

bool JobController::stoppingLosesData() const
{
    // Once a written file is being read back to check it, it is on the device
    // whole: stopping the check loses nothing.
    return jobs::writesDevice (runningJob->kind) && runner.phase() != jobs::Phase::checking;
}

juce::String JobController::stoppingText() const
{
    const auto closing = "... closing " + runningJob->deviceFile + " on the device";

    if (quitWhenStopped != nullptr)
        return "Quitting" + closing;

    // Said at once: the stop takes the device seconds, which would look like a hang.
    if (stoppingLosesData())
        return stoppingWriteText;

    return "Cancelling" + closing;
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

    if (stoppingLosesData())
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

    Question question;
    question.title = "Stop Writing";
    question.message = "Stop writing " + job.deviceFile + " now?\n\n"
                       "The device's " + deviceFileRole (jobs::movesPhoneList (job.kind), job.deviceFile)
                       + " stays incomplete until it is written again whole.";
    question.icon = juce::MessageBoxIconType::WarningIcon;
    question.yes = "Stop writing";
    question.no = "Keep writing";   // Escape answers this too

    juce::WeakReference<JobController> self (this);
    stopWriteQuestion = ask (window, question, [self, serial = jobSerial] (int answer)
    {
        // Dismissed when the write ended by itself (answer 0), or a late answer: nothing to stop.
        if (self == nullptr || answer != 1 || ! self->runningJob.has_value() || self->jobSerial != serial)
            return;

        self->stopJob();
    });
}

void JobController::requestQuit (std::function<void()> quit, ConfirmQuit confirm)
{
    if (! isRunning())
    {
        if (confirm == nullptr)
            quit();
        else
            confirm ([quit] (bool yes) { if (yes) quit(); });

        return;
    }

    if (quitQuestionShowing || quitWhenStopped != nullptr)
        return;   // asked already, or quitting once the job has stopped

    const auto& job = *runningJob;
    const auto consequence = stoppingLosesData()
        ? "Quitting now stops it: the device's " + deviceFileRole (jobs::movesPhoneList (job.kind), job.deviceFile)
              + " stays incomplete until it is written again whole."
        : juce::String ("Quitting now stops it; nothing on the device is lost.");

    Question question;
    question.title = "Transfer Running";
    question.message = "A transfer is running: " + actionText() + ".\n\n" + consequence;
    question.icon = juce::MessageBoxIconType::WarningIcon;
    question.yes = "Quit";
    question.no = "Keep running";

    quitQuestionShowing = true;
    juce::WeakReference<JobController> self (this);

    ask (window, question, [self, quit, confirm] (int answer)
    {
        if (self == nullptr)
            return;

        if (answer != 1)
        {
            self->quitQuestionShowing = false;
            return;   // no answer keeps the job running
        }

        if (confirm == nullptr)
        {
            self->quitQuestionShowing = false;
            self->quitOnceStopped (quit);
            return;
        }

        // The next question once this one has gone; the job runs on meanwhile,
        // and keeps running when that answer is no.
        whenQuestionHasGone (self->window, [self, quit, confirm]
        {
            if (self == nullptr)
                return;

            confirm ([self, quit] (bool yes)
            {
                if (self == nullptr)
                    return;

                self->quitQuestionShowing = false;

                if (yes)
                    self->quitOnceStopped (quit);
            });
        });
    });
}

void JobController::quitOnceStopped (std::function<void()> quit)
{
    if (! isRunning())
    {
        quit();   // it has ended meanwhile
        return;
    }

    // The job closes the device file and the port, then finish() quits.
    quitWhenStopped = std::move (quit);
    stopJob();
}

} // namespace vx40::ui
