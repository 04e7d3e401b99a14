#pragma once

#include "JobRunner.h"
#include "StatusBar.h"

#include <jobs/JobKind.h>
#include <jobs/DeviceJobs.h>
#include <jobs/JobLog.h>
#include <jobs/TimeLeft.h>
#include <serial/PortInfo.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <optional>

namespace vx40::ui
{

/** A device job as the window runs it. */
struct DeviceJob
{
    jobs::JobKind kind = jobs::JobKind::readList;   // names it in the log; says whether it writes, whether it moves the list
    serial::PortInfo port;              // the port it runs on, as chosen; empty when none is
    juce::String localFile;     // the gong file written or the file saved to; empty for the list
    juce::String deviceFile;    // the device file it moves, e.g. "gong.mp3"
    juce::String startText;     // the status until progress is reported
    juce::String action;        // what progress is about, e.g. "Writing gong.mp3"
    juce::String fileAction;    // for a job of several files: put before the file it is on ("Reading" gives "Reading gong.mp3")
    JobRunner::Work work;       // on the worker: values only, no window state
    std::function<void (const jobs::JobResult&)> whenSucceeded;   // on the message thread
    std::function<void (const jobs::JobResult&)> whenEnded;       // likewise, however it ended
};

/**
    Runs the window's device jobs, one at a time, on a worker (JobRunner), and
    keeps the status line about them: the start text, then what the job does
    and how far it is ("Writing gongR.mp3... 40 %", then "Checking
    gongR.mp3... 40 %" while a written gong is read back), with the time left
    once its rate is known, ten times a second; at the end the job's outcome.

    Every job that starts is recorded in the job log when it ends, on the
    worker, with the file bytes it moved. A log that cannot be written never
    fails the job; the status line's tooltip tells so, once per window.

    Stopping is asked for here too. Cancel (the status line's button, or
    Escape) stops a read at once, since it loses nothing on the device; a
    write only after the operator has agreed, because the device's file stays
    incomplete until it is written again whole (opening it for writing
    emptied it). Quitting during a job asks first, stops the job and quits
    once the job has closed the device file and the port.
*/
class JobController : private juce::Timer
{
public:
    /** `window`: the window content the questions stand on and the outcomes
        go to (none after it has gone); `status`: its status line. */
    JobController (juce::Component& window, StatusBar& status);
    ~JobController() override;

    /** The log the jobs are recorded in. */
    const jobs::JobLog& log() const noexcept   { return jobLog; }

    /** Starts `job` unless one runs already (false then, and nothing changes). */
    bool start (DeviceJob job);

    /** True from the start of a job until its outcome shows in the status line. */
    bool isRunning() const noexcept;

    /** Cancel or Escape: a read stops at once, a write after a question (the
        check of a written gong at once: the gong is on the device whole). */
    void requestCancel();

    /** Asks whatever else is to be asked before the window closes, and calls
        its argument with true to quit, false to stay. */
    using ConfirmQuit = std::function<void (std::function<void (bool quit)> answered)>;

    /** The window is to close. Without a running job `confirm` is asked (when
        given) and `quit` called after its yes. During one the operator is
        asked first, told what quitting does to the device file; after "Quit"
        `confirm` is asked, then the job is stopped, and `quit` is called once
        the job has closed the device file and the port. */
    void requestQuit (std::function<void()> quit, ConfirmQuit confirm = {});

    /** Records in the job log what the window did itself on the message
        thread, as a job: the preview's save of a gong it had read. `job`
        names it (name, port, files), `result` its outcome and bytes. */
    void record (const DeviceJob& job, const jobs::JobResult& result, double seconds);

    /** A job has started: the owner disables what would start another one. */
    std::function<void (const DeviceJob&)> onStarted;

    /** A job has ended, just before its outcome shows: the owner gives the
        controls back and, after a success, takes the job's result. */
    std::function<void (const DeviceJob&, const jobs::JobResult&)> onEnded;

private:
    JobRunner::Work recorded (const DeviceJob& job);
    void finish (const jobs::JobResult& result);
    void timerCallback() override;
    void showProgress();
    void askBeforeStoppingWrite();
    void stopJob();
    void quitOnceStopped (std::function<void()> quit);
    bool stoppingLosesData() const;
    juce::String actionText() const;
    juce::String stoppingText() const;
    void tellIfRecordFailed (bool failed);

    juce::Component& window;
    StatusBar& status;

    std::optional<DeviceJob> runningJob;
    int jobSerial = 0;   // tells a late answer about an earlier job from one about this
    jobs::TimeLeftEstimate timeLeft;
    jobs::Phase shownPhase = jobs::Phase::transferring;   // the phase the estimate is of
    juce::Component::SafePointer<juce::AlertWindow> stopWriteQuestion;
    std::function<void()> quitWhenStopped;
    bool quitQuestionShowing = false;

    const jobs::JobLog jobLog;
    std::atomic<bool> lastRecordFailed { false };   // set on the worker before the outcome is handed over
    bool recordFailureTold = false;

    // Last: destroyed first, so a job still running ends while the rest exists.
    JobRunner runner { window };

    JUCE_DECLARE_WEAK_REFERENCEABLE (JobController)
    JUCE_DECLARE_NON_COPYABLE (JobController)
};

} // namespace vx40::ui
