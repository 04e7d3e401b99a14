/*
 * Building blocks that turn single device transfers into a job on a unit. A job starts from
 * resultFor, whose files carry a fate each; identifyFor and compareWithUnit then fill in the
 * result, while stoppedBefore and failedAt make the JobResult that ends it early. Apart from the
 * constant name list nothing is kept between calls: the caller carries the result and the count of
 * bytes moved from step to step.
 */
#include "UnitSteps.h"

#include <serial/SerialPort.h>

#include <algorithm>

namespace vx40::jobs::unitsteps
{

const std::vector<std::string>& unitDeviceFiles()
{
    static const std::vector<std::string> names { defaultPhoneListFile, gongDeviceFile (GongSlot::first),
                                                  gongDeviceFile (GongSlot::second) };
    return names;
}

std::vector<FileAndFate> fatesOf (const std::vector<UnitFileResult>& files)
{
    std::vector<FileAndFate> fates;
    for (const auto& file : files)
        fates.push_back ({ file.deviceFile, file.fate });
    return fates;
}

std::vector<UnitFileResult> plannedFiles (const CheckedBundle& bundle)
{
    std::vector<UnitFileResult> files;

    for (std::size_t i = 0; i < bundle.files.size(); ++i)
    {
        UnitFileResult planned { bundle.files[i].deviceName, FileFate::notReached };

        // The manifest is matched by position, so its entry i must describe bundle file i. A file
        // past the manifest's end keeps the default size and hash.
        if (i < bundle.manifest.files.size())
        {
            planned.bundleSize = bundle.manifest.files[i].size;
            planned.bundleSha256 = bundle.manifest.files[i].sha256;
        }

        files.push_back (std::move (planned));
    }

    // Names are compared exactly. A bundle holding just the default phone list gives three
    // entries: the list notReached, then the two gongs leftAsIs.
    for (const auto& name : unitDeviceFiles())
        if (std::none_of (bundle.files.begin(), bundle.files.end(), [&name] (const BundleFile& f) { return f.deviceName == name; }))
            files.push_back ({ name, FileFate::leftAsIs });

    return files;
}

UnitResult resultFor (const CheckedBundle& bundle)
{
    UnitResult result;
    result.files = plannedFiles (bundle);
    result.bundleSha256 = bundle.sha256;
    return result;
}

UnitResult onUnitPort (const std::wstring& portName, const CheckedBundle& bundle,
                       const std::function<UnitResult (protocol::DeviceFileClient&)>& job)
{
    serial::OpenError error;
    const auto port = serial::openSerialPort (portName, error);

    if (port == nullptr)
    {
        auto result = resultFor (bundle);
        result.job = portFailed (error);
        return result;
    }

    // The client uses a port that lives only in this function, so a job must not keep a reference
    // to the client after it returns.
    protocol::DeviceFileClient device (*port);
    return job (device);
}

std::optional<JobResult> identifyFor (protocol::DeviceFileClient& device, UnitResult& result, JobStep unitJob,
                                      const JobMonitor& monitor)
{
    auto identified = jobs::identifyUnit (device);
    // Taken over before success is looked at, so a failed identification still leaves in the
    // result whatever was learned.
    result.identity = identified.identity;

    if (identified.job.succeeded())
    {
        // Who it is, at once: a row can show its serial number while its files go.
        if (monitor.onIdentified != nullptr)
            monitor.onIdentified (result.identity);

        return std::nullopt;
    }

    // No file has been begun yet, hence the empty name and zero bytes.
    return failedAt (std::move (identified.job), {}, unitJob, 0);
}

std::optional<JobResult> stoppedBefore (const JobMonitor& monitor, JobStep unitJob, const std::string& deviceFile,
                                        uint64_t moved)
{
    // A monitor without a cancel flag cannot stop the job.
    if (monitor.cancelRequested == nullptr || ! monitor.cancelRequested->load())
        return std::nullopt;

    StatusDetails details;
    details.deviceFile = deviceFile;
    return unitJobEnded (unitJob, Outcome::cancelled, Cause::cancelled, details, moved);
}

JobResult failedAt (JobResult failed, const std::string& deviceFile, JobStep unitJob, uint64_t moved)
{
    // Only the status is reworded; outcome and cause stay the step's own, so a caller can still
    // judge by the cause whether to try again. With 1000 bytes moved before and 300 in the failed
    // step, fileBytes becomes 1300.
    failed.status = unitStepText (unitJob, deviceFile, failed.made);
    failed.fileBytes += moved;
    return failed;
}

JobResult unitJobEnded (JobStep unitJob, Outcome outcome, Cause cause, const StatusDetails& details, uint64_t moved)
{
    JobResult job { outcome, statusText (unitJob, cause, details), {} };
    job.cause = cause;
    job.fileBytes = moved;
    return job;
}

JobMonitor fileMonitor (const JobMonitor& monitor, const std::string& deviceFile)
{
    if (monitor.onFile != nullptr)
        monitor.onFile (deviceFile);

    // The copy refers to the same cancel flag, so a stop asked for during the transfer can be seen
    // there.
    JobMonitor perFile = monitor;
    perFile.onFile = nullptr;   // one file: its transfer never announces another
    return perFile;
}

DeviceFileTransfer readTransferOf (const BundleFile& file)
{
    // Every kind other than the phone list is taken as a gong and moved as binary.
    return file.kind == BundleFileKind::phoneList ? listTransfer (file.deviceName, JobStep::readList)
                                                  : DeviceFileTransfer { file.deviceName, protocol::DeviceFileClient::Content::binary,
                                                                         JobStep::readGong, JobStep::checkGong };
}

DeviceFileTransfer writeTransferOf (const BundleFile& file)
{
    return file.kind == BundleFileKind::phoneList ? listTransfer (file.deviceName, JobStep::writeList)
                                                  : DeviceFileTransfer { file.deviceName, protocol::DeviceFileClient::Content::binary,
                                                                         JobStep::writeGong, JobStep::checkGong };
}

JobResult compareWithUnit (protocol::DeviceFileClient& device, const BundleFile& file, const JobMonitor& monitor,
                           UnitFileResult& into)
{
    // A read to compare, as a written file's read-back is one.
    if (monitor.onPhase != nullptr)
        monitor.onPhase (Phase::checking);

    auto read = readDeviceFile (device, readTransferOf (file), monitor);

    // The device refuses to open for reading a file it does not have. Our
    // names are ones it takes, so a refusal of the open is that, not a fault.
    if (read.outcome == Outcome::openFailed && read.cause == Cause::refused)
    {
        into.fate = FileFate::missing;
        return { Outcome::succeeded, {}, {} };
    }

    // Returned before `into` is touched: the file keeps the fate the caller gave it.
    if (! read.succeeded())
        return read;

    // Size, hash and fate are worked out first, because the list's text is moved out of read.data
    // below.
    into.unitSize = static_cast<uint64_t> (read.data.size());
    into.unitSha256 = sha256Hex (read.data);
    into.fate = read.data == file.bytes ? FileFate::same : FileFate::holdsOther;

    if (file.kind == BundleFileKind::phoneList)
        into.unitText = std::move (read.data);

    // The caller gets the read's outcome and byte count without the file's content; after the move
    // above, clear() also puts the string back into a known state.
    read.data.clear();
    return read;
}

} // namespace vx40::jobs::unitsteps
