#pragma once

// One job on several devices at once: each device on a thread of its own, so
// that eight units take the time of one. A device that is unplugged or never
// answers only ends its own run. Nothing here is vx40ctl's own: the window
// and the benchmark can run their devices through it as well.

#include "DeviceJobs.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vx40::jobs
{

/** A device a job runs on: its port, and how it is told apart from the others. */
struct Target
{
    std::wstring portName;      // what the job opens
    std::wstring displayName;   // as the list shows it; the port name for a port not listed
    std::wstring identity;      // PortInfo::identity(): stays when ttyUSB0 comes back as ttyUSB1
    std::string label;          // for a person: "ttyUSB2 [serial ABC123]"
};

/** What one device's run came to. */
struct DeviceRun
{
    Target target;
    JobResult result;
    double seconds = 0;         // from the start of the job to its end
    std::string outputFile;     // where a read went (UTF-8); empty for writes
};

/** Where the runs tell how far they are and how they ended. Called on the
    devices' threads, one call at a time. */
class RunReport
{
public:
    virtual ~RunReport() = default;

    virtual void progress (std::size_t device, uint64_t done, uint64_t expected) = 0;
    virtual void ended (std::size_t device, const DeviceRun& run) = 0;

    /** The device's job has entered `phase`: its progress counts anew from there. */
    virtual void phase (std::size_t device, Phase phase) = 0;

    /** The device's job has moved on to `deviceFile` (a bundle applied file by
        file): its progress counts that file from here. */
    virtual void file (std::size_t /*device*/, const std::string& /*deviceFile*/) {}
};

/** The job for the device'th target: runs it with `monitor` and fills in what
    the run knows beyond the job's result (where a read went). The file bytes
    moved are the result's own. */
using DeviceWork = std::function<JobResult (std::size_t device, const Target& target,
                                                      const JobMonitor& monitor, DeviceRun& run)>;

/** Runs `work` on every target at once (on the calling thread when there is
    one) and waits for all of them. `stop` set ends every transfer at its next
    piece; each still closes its device file and its port. */
std::vector<DeviceRun> runOnDevices (const std::vector<Target>& targets, const DeviceWork& work, RunReport& report,
                                     const std::atomic<bool>& stop);

} // namespace vx40::jobs
