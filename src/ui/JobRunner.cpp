#include "JobRunner.h"

namespace vx40::ui
{

JobRunner::JobRunner (juce::Component& ownerToUse)
    : juce::Thread ("VX40 device job"),
      owner (&ownerToUse)
{
    startThread();
}

JobRunner::~JobRunner()
{
    cancel();

    // No time-out: killing the worker would leave the port held. A job ends by
    // itself within seconds once cancelled.
    stopThread (-1);
}

bool JobRunner::start (Work work, Finished finished)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (running || work == nullptr)
        return false;

    running = true;
    whenFinished = std::move (finished);
    cancelFlag = false;
    progressReported = false;
    bytesDone = 0;
    bytesExpected = 0;
    currentPhase = jobs::Phase::transferring;

    {
        const std::lock_guard<std::mutex> lock (pendingMutex);
        pendingWork = std::move (work);
    }

    notify();
    return true;
}

JobRunner::Progress JobRunner::progress() const noexcept
{
    Progress p;
    p.reported = progressReported;
    p.expected = bytesExpected;
    p.done = bytesDone;
    return p;
}

std::string JobRunner::currentFile() const
{
    const std::lock_guard<std::mutex> lock (fileMutex);
    return fileNow;
}

void JobRunner::run()
{
    while (! threadShouldExit())
    {
        Work work;
        {
            const std::lock_guard<std::mutex> lock (pendingMutex);
            std::swap (work, pendingWork);
        }

        if (work == nullptr)
        {
            wait (-1);   // until start() or the destructor
            continue;
        }

        jobs::JobMonitor monitor;
        monitor.cancelRequested = &cancelFlag;
        monitor.onProgress = [this] (uint64_t done, uint64_t expected)
        {
            bytesExpected = expected;
            bytesDone = done;
            progressReported = true;
        };
        monitor.onPhase = [this] (jobs::Phase phase)
        {
            // The bytes go back to 0 before the phase is seen to change: the
            // window never puts the last phase's count to the new one's words.
            if (phase != jobs::Phase::stopping)
                bytesDone = 0;

            currentPhase = phase;
        };

        monitor.onFile = [this] (const std::string& deviceFile)
        {
            // The count of the file before must not be put to this one's name.
            bytesDone = 0;
            const std::lock_guard<std::mutex> lock (fileMutex);
            fileNow = deviceFile;
        };

        {
            const std::lock_guard<std::mutex> lock (fileMutex);
            fileNow.clear();
        }

        auto result = work (monitor);

        // The owner holds this runner: while it exists, so does the runner.
        juce::MessageManager::callAsync ([this, target = owner, result = std::move (result)]() mutable
        {
            if (target != nullptr)
                deliver (std::move (result));
        });
    }
}

void JobRunner::deliver (jobs::JobResult result)
{
    running = false;

    auto finished = std::move (whenFinished);
    whenFinished = nullptr;

    if (finished != nullptr)
        finished (std::move (result));
}

} // namespace vx40::ui
