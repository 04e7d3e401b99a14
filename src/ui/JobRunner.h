#pragma once

#include <jobs/DeviceJobs.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace vx40::ui
{

/**
    Runs the window's device jobs, one at a time, on a worker thread of its own,
    so that the message thread never waits on the port: opening it, the
    device's answers, the local file a job reads or writes.

    A job is started on the message thread; its outcome comes back to the
    message thread (through MessageManager::callAsync) unless the owning
    component has gone by then. Progress and the cancel flag are atomics the
    message thread may read at any time.
*/
class JobRunner : private juce::Thread
{
public:
    /** What runs on the worker: one job of the jobs layer, watched by the monitor. */
    using Work = std::function<jobs::JobResult (const jobs::JobMonitor&)>;
    /** What the message thread does with the outcome. */
    using Finished = std::function<void (jobs::JobResult)>;

    /** `owner` is the component that holds this runner: outcomes are delivered
        only while it exists. */
    explicit JobRunner (juce::Component& owner);

    /** Stops a running job and waits until it has ended: its device file and
        port are closed by then (every wait in a job is bounded). */
    ~JobRunner() override;

    /** Message thread. Starts `work` on the worker; `finished` gets its outcome
        later on the message thread. False (and nothing started) while a job runs. */
    bool start (Work work, Finished finished);

    /** Message thread: from start() until the outcome has been handed to `finished`. */
    bool isRunning() const noexcept   { return running; }

    /** Asks the running job to stop: a read at its next chunk, a write before its
        next piece. The job still closes the device file and the port. */
    void cancel() noexcept                    { cancelFlag = true; }
    bool cancelRequested() const noexcept     { return cancelFlag; }

    /** The bytes the running job has moved so far, of `expected` (0 while unknown). */
    struct Progress
    {
        bool reported = false;   // false until the job has reported any progress
        uint64_t done = 0;
        uint64_t expected = 0;
    };

    Progress progress() const noexcept;

    /** What the running job is doing with its device file, as it last said
        (Phase::transferring until it says otherwise). A new phase counts its
        bytes from 0 again. */
    jobs::Phase phase() const noexcept   { return currentPhase; }

    /** The device file a job of several files is on now (see JobMonitor::onFile);
        empty for a job of one file. */
    std::string currentFile() const;

private:
    void run() override;
    void deliver (jobs::JobResult result);

    juce::Component::SafePointer<juce::Component> owner;

    std::mutex pendingMutex;
    Work pendingWork;   // handed from the message thread to the worker

    // Message thread only.
    bool running = false;
    Finished whenFinished;

    std::atomic<bool> cancelFlag { false };
    std::atomic<bool> progressReported { false };
    std::atomic<uint64_t> bytesDone { 0 };
    std::atomic<uint64_t> bytesExpected { 0 };
    std::atomic<jobs::Phase> currentPhase { jobs::Phase::transferring };
    mutable std::mutex fileMutex;
    std::string fileNow;   // guarded by fileMutex

    JUCE_DECLARE_NON_COPYABLE (JobRunner)
};

} // namespace vx40::ui
