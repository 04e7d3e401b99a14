#pragma once

// The steps every job on a unit and a bundle is made of, written once for
// applying a bundle, checking a unit against one and reading a unit into
// one: who the unit is first, a stop looked for between two files, each
// file's progress announced, and a unit's file read and compared with the
// bundle's bytes. The jobs themselves (UnitJobs.h, UnitCheck.h) say what
// their steps come to.

#include <jobs/DeviceTransfer.h>
#include <jobs/UnitJobs.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vx40::jobs::unitsteps
{

/** The device files a unit has, in the order a bundle holds them. */
const std::vector<std::string>& unitDeviceFiles();

/** Each file's name and fate, as the job's status names them. */
std::vector<FileAndFate> fatesOf (const std::vector<UnitFileResult>& files);

/** The files of a result before anything is done: the bundle's not reached,
    the unit's files the bundle lacks left as they are. */
std::vector<UnitFileResult> plannedFiles (const CheckedBundle& bundle);

/** A unit job's result before anything is done: the planned files and the
    bundle's SHA-256. */
UnitResult resultFor (const CheckedBundle& bundle);

/** Opens the port and runs `job` on it; a port that does not open is the
    result's failure, with the bundle's files not reached. */
UnitResult onUnitPort (const std::wstring& portName, const CheckedBundle& bundle,
                       const std::function<UnitResult (protocol::DeviceFileClient&)>& job);

/** Asks the unit who it is into `result`. Nothing when it answered; else the
    failure of `unitJob` (JobStep::applyUnit, checkUnit, readUnit) in its identification. */
std::optional<JobResult> identifyFor (protocol::DeviceFileClient& device, UnitResult& result, JobStep unitJob,
                                      const JobMonitor& monitor);

/** A cancelled job's result when a stop was asked for, before `deviceFile`
    was begun: "Cancelled: unit not applied whole: stopped before gong.mp3". */
std::optional<JobResult> stoppedBefore (const JobMonitor& monitor, JobStep unitJob, const std::string& deviceFile,
                                        uint64_t moved);

/** `unitJob`'s failure at `deviceFile`: the step's own result, its status
    the unit job's (unitStepText), the bytes moved before it counted in. */
JobResult failedAt (JobResult failed, const std::string& deviceFile, JobStep unitJob, uint64_t moved);

/** How `unitJob` ended, its status made from `cause` and `details`, having moved `moved` bytes. */
JobResult unitJobEnded (JobStep unitJob, Outcome outcome, Cause cause, const StatusDetails& details, uint64_t moved);

/** The monitor a file's transfer is given: the job's own, its file
    announced first, so that its progress counts this file from here. */
JobMonitor fileMonitor (const JobMonitor& monitor, const std::string& deviceFile);

/** How the bundle's file is read from a unit (its step's words), and written to one. */
DeviceFileTransfer readTransferOf (const BundleFile& file);
DeviceFileTransfer writeTransferOf (const BundleFile& file);

/** Reads the unit's file of `file`'s name and compares it byte for byte with
    the bundle's: `into` becomes same, holdsOther or missing (the unit would
    not open it for reading: it has no such file), with the unit's size and
    SHA-256 where it was read, and for the list its text. The read's own
    result: failed only when the unit has the file but it could not be read
    whole, which never counts as the same. The read is announced as
    Phase::checking: it reads to compare. */
JobResult compareWithUnit (protocol::DeviceFileClient& device, const BundleFile& file, const JobMonitor& monitor,
                           UnitFileResult& into);

} // namespace vx40::jobs::unitsteps
