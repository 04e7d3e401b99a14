#pragma once

// The one way a device file is written from bytes (and, when asked, read back
// and compared) and the one way one is read, on a device that is already
// connected. Every job on device files is made of these: the list and gong
// jobs are one transfer each, a unit bundle is several on one open port. None
// of them reads a local file: the front ends read and check it once and hand
// the same bytes to every device.

#include "DeviceJobs.h"
#include "JobStatus.h"

#include <protocol/DeviceFileClient.h>

#include <string>

namespace vx40::jobs
{

/** Which device file a transfer moves, how, and which job's words its status takes. */
struct DeviceFileTransfer
{
    std::string deviceFile;
    protocol::DeviceFileClient::Content content = protocol::DeviceFileClient::Content::binary;
    JobStep step = JobStep::writeGong;        // the transfer's own status starts from this step
    JobStep checkStep = JobStep::checkGong;   // a written file's read-back's
};

/** The transfer of a gong slot's file, and of a phone list named `deviceFile`. */
DeviceFileTransfer gongTransfer (GongSlot slot, JobStep step);
DeviceFileTransfer listTransfer (const std::string& deviceFile, JobStep step);

/** How a written file is read back to compare it. */
enum class ReadBack
{
    none,    // the device's OK is taken for it
    quiet,   // read back as part of the write: no phase or progress of its own (a list: short)
    shown    // a phase of its own (Phase::checking) with its progress over the file's size again
};

/** Writes `bytes` as the transfer's device file (opening it for writing
    empties it), then reads it back as asked: succeeded only when the device
    said OK and, when read back, gave back exactly these bytes. The file's
    bytes moved are counted once. `wholeWritten`, when given, is set when the
    device took the whole file (a failure after that was its read-back's). */
JobResult writeDeviceFile (protocol::DeviceFileClient& device, const DeviceFileTransfer& transfer, const std::string& bytes,
                           ReadBack readBack, const JobMonitor& monitor, bool* wholeWritten = nullptr);

/** Reads the transfer's device file whole: on success `data` holds its bytes as the device holds them. */
JobResult readDeviceFile (protocol::DeviceFileClient& device, const DeviceFileTransfer& transfer, const JobMonitor& monitor);

/** How `step` ended: its status made from the cause. */
JobResult stepEnded (JobStep step, Outcome outcome, Cause cause, const StatusDetails& details = {}, std::string data = {});

} // namespace vx40::jobs
