#include "UnitApplyRun.h"

namespace vx40::ui
{

UnitApplyRun::UnitApplyRun (juce::Component& ownerToUse, std::vector<jobs::Target> targetsToUse, Work workToUse,
                            Record recordToUse, Callbacks callbacksToUse)
    : juce::Thread ("Unit apply"),
      owner (&ownerToUse),
      targets (std::move (targetsToUse)),
      work (std::move (workToUse)),
      record (std::move (recordToUse)),
      callbacks (std::move (callbacksToUse)),
      results (targets.size())
{
}

UnitApplyRun::~UnitApplyRun()
{
    // Every wait in a unit's job is bounded, so this ends; a stopped write
    // still takes the device's few seconds to give up on the file.
    stopFlag = true;
    stopThread (-1);
}

void UnitApplyRun::run()
{
    jobs::runOnDevices (targets,
                        [this] (std::size_t device, const jobs::Target& target, const jobs::JobMonitor& monitor,
                                jobs::DeviceRun&)
                        {
                            // Who the unit is reaches its row as soon as it has said it.
                            auto watched = monitor;
                            watched.onIdentified = [this, device] (const protocol::UnitIdentity& identity)
                            {
                                identified (device, identity);
                            };

                            results[device] = work (target, watched);
                            return results[device].job;
                        },
                        *this, stopFlag);

    post ([this] { if (callbacks.allEnded != nullptr) callbacks.allEnded(); });
}

void UnitApplyRun::post (std::function<void()> call)
{
    juce::MessageManager::callAsync ([target = owner, call = std::move (call)]
    {
        if (target != nullptr)
            call();
    });
}

void UnitApplyRun::progress (std::size_t device, uint64_t done, uint64_t expected)
{
    post ([this, device, done, expected] { if (callbacks.progress != nullptr) callbacks.progress (device, done, expected); });
}

void UnitApplyRun::phase (std::size_t device, jobs::Phase phaseEntered)
{
    post ([this, device, phaseEntered] { if (callbacks.phase != nullptr) callbacks.phase (device, phaseEntered); });
}

void UnitApplyRun::file (std::size_t device, const std::string& deviceFile)
{
    post ([this, device, deviceFile] { if (callbacks.file != nullptr) callbacks.file (device, deviceFile); });
}

void UnitApplyRun::identified (std::size_t device, const protocol::UnitIdentity& identity)
{
    post ([this, device, identity] { if (callbacks.identified != nullptr) callbacks.identified (device, identity); });
}

void UnitApplyRun::ended (std::size_t device, const jobs::DeviceRun& run)
{
    // Recorded here, on the unit's thread with its port closed: the window never waits for the log.
    if (record != nullptr)
        record (targets[device], results[device], run.seconds);

    post ([this, device, result = results[device]] { if (callbacks.ended != nullptr) callbacks.ended (device, result); });
}

} // namespace vx40::ui
