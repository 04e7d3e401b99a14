#pragma once

#include <jobs/DeviceRuns.h>
#include <jobs/UnitJobs.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <vector>

namespace vx40::ui
{

/**
    A bundle applied to several units at once, as vx40ctl does it
    (jobs::runOnDevices, one thread a unit), started from a thread of its own
    so that the message thread never waits on a port. What the units report
    comes back to the message thread through MessageManager::callAsync, and
    only while the owning component exists (which holds this run: while it
    exists, so does the run).
*/
class UnitApplyRun : private juce::Thread,
                     private jobs::RunReport
{
public:
    /** One unit's job, on that unit's thread. */
    using Work = std::function<jobs::UnitResult (const jobs::Target&, const jobs::JobMonitor&)>;

    /** Keeps a unit's result (the job log), on that unit's thread, once its port is closed. */
    using Record = std::function<void (const jobs::Target&, const jobs::UnitResult&, double seconds)>;

    /** What the owner hears, on the message thread. */
    struct Callbacks
    {
        std::function<void (std::size_t unit, uint64_t done, uint64_t expected)> progress;
        std::function<void (std::size_t unit, jobs::Phase)> phase;
        std::function<void (std::size_t unit, const std::string& deviceFile)> file;
        std::function<void (std::size_t unit, const protocol::UnitIdentity&)> identified;
        std::function<void (std::size_t unit, const jobs::UnitResult&)> ended;
        std::function<void()> allEnded;
    };

    UnitApplyRun (juce::Component& owner, std::vector<jobs::Target> targets, Work work, Record record,
                  Callbacks callbacks);

    /** Stops the units and waits for them: each closes its device file and its port first. */
    ~UnitApplyRun() override;

    void start()                              { startThread(); }

    /** Every unit stops at its next piece; a file being written stays incomplete. */
    void stop() noexcept                      { stopFlag = true; }
    bool stopRequested() const noexcept       { return stopFlag; }

private:
    void run() override;

    void progress (std::size_t device, uint64_t done, uint64_t expected) override;
    void ended (std::size_t device, const jobs::DeviceRun& run) override;
    void phase (std::size_t device, jobs::Phase phase) override;
    void file (std::size_t device, const std::string& deviceFile) override;
    void identified (std::size_t device, const protocol::UnitIdentity& identity);

    /** Runs `call` on the message thread while the owner is there. */
    void post (std::function<void()> call);

    juce::Component::SafePointer<juce::Component> owner;
    const std::vector<jobs::Target> targets;
    const Work work;
    const Record record;
    const Callbacks callbacks;

    std::vector<jobs::UnitResult> results;   // each unit's slot, written by that unit's thread only
    std::atomic<bool> stopFlag { false };

    JUCE_DECLARE_NON_COPYABLE (UnitApplyRun)
};

} // namespace vx40::ui
