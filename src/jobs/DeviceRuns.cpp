/*
 * Runs one job per device, each on its own thread, and gathers the outcomes in target order. Each
 * run writes only its own element of the result, while calls to the shared report go through one
 * mutex. Joining every thread before returning keeps the locals they refer to alive.
 */
#include "DeviceRuns.h"

#include "DeviceTransfer.h"

#include <chrono>
#include <new>
#include <mutex>
#include <thread>

namespace vx40::jobs
{

std::vector<DeviceRun> runOnDevices (const std::vector<Target>& targets, const DeviceWork& work, RunReport& report,
                                     const std::atomic<bool>& stop)
{
    // Sized before any thread starts and never resized, so the references the runs hold into it
    // stay valid.
    std::vector<DeviceRun> runs (targets.size());
    std::mutex reporting;

    const auto runOne = [&] (std::size_t index)
    {
        auto& run = runs[index];
        run.target = targets[index];

        JobMonitor monitor;
        // Every monitor points at the same flag, so setting it once reaches all devices.
        monitor.cancelRequested = &stop;
        monitor.onProgress = [&, index] (uint64_t done, uint64_t expected)
        {
            const std::lock_guard<std::mutex> lock (reporting);
            report.progress (index, done, expected);
        };
        monitor.onPhase = [&, index] (Phase phase)
        {
            const std::lock_guard<std::mutex> lock (reporting);
            report.phase (index, phase);
        };
        monitor.onFile = [&, index] (const std::string& deviceFile)
        {
            const std::lock_guard<std::mutex> lock (reporting);
            report.file (index, deviceFile);
        };

        const auto start = std::chrono::steady_clock::now();

        // Each job catches what ends it early; this is the last net, as an
        // exception out of a device's thread would end the whole program.
        try
        {
            run.result = work (index, run.target, monitor, run);
        }
        catch (const std::bad_alloc&)
        {
            run.result = stepEnded (JobStep::readList, Outcome::outOfMemory, Cause::outOfMemory);
        }

        // Taken before the lock, so waiting for another device's report does not count as job
        // time.
        run.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        const std::lock_guard<std::mutex> lock (reporting);
        report.ended (index, run);
    };

    // No targets at all skips this, starts no thread and returns an empty list.
    if (targets.size() == 1)
    {
        runOne (0);
        return runs;
    }

    std::vector<std::thread> threads;
    threads.reserve (targets.size());

    for (std::size_t i = 0; i < targets.size(); ++i)
        threads.emplace_back (runOne, i);

    for (auto& thread : threads)
        thread.join();

    return runs;
}

} // namespace vx40::jobs
