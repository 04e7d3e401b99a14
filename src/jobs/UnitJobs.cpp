#include "UnitJobs.h"

#include "DeviceTransfer.h"
#include "UnitSteps.h"

#include <serial/SerialPort.h>
#include <serial/TextConversion.h>

#include <algorithm>
#include <new>

namespace vx40::jobs
{

using namespace unitsteps;

namespace
{
    IdentifyResult failed (Outcome outcome, Cause cause, const StatusDetails& details)
    {
        JobResult job { outcome, statusText (JobStep::identifyUnit, cause, details), {} };
        job.cause = cause;
        job.made = { JobStep::identifyUnit, cause, details };
        return { std::move (job), {} };
    }

    /** Why a unit of this identity is left untouched by the bundle, or nothing
        when its model is the one the bundle is for. The status says why,
        without how to apply it anyway: that is a control of the front end
        that shows it (addModelHint). */
    std::optional<JobResult> modelRefusal (const protocol::UnitIdentity& unit, const UnitManifest& manifest)
    {
        if (unit.model.has_value() && manifest.model.has_value() && *unit.model == *manifest.model)
            return std::nullopt;

        StatusDetails details;
        details.unitModel = unit.model;
        details.bundleModel = manifest.model;

        JobResult refused;
        refused.outcome = Outcome::invalidInput;
        refused.cause = unit.model.has_value() && manifest.model.has_value() ? Cause::modelMismatch : Cause::modelUnknown;
        refused.status = statusText (JobStep::applyUnit, refused.cause, details);
        return refused;
    }
}

bool leftForItsModel (const JobResult& result)
{
    return result.cause == Cause::modelMismatch || result.cause == Cause::modelUnknown;
}

void addModelHint (UnitResult& result, const std::string& hint)
{
    if (leftForItsModel (result.job) && ! hint.empty())
        result.job.status += " (" + hint + ")";
}

std::vector<LoggedFile> loggedFiles (const std::vector<UnitFileResult>& files, bool withUnitText)
{
    std::vector<LoggedFile> logged;

    for (const auto& file : files)
    {
        LoggedFile entry { file.deviceFile, fileFateName (file.fate) };

        // What the unit holds after the job: the bundle's bytes once they are
        // written whole, else what was read from it, where either is known.
        const auto written = file.fate == FileFate::written || file.fate == FileFate::checked;

        if (written && file.bundleSize.has_value())
        {
            entry.size = file.bundleSize;
            entry.sha256 = file.bundleSha256;
        }
        else if (! written && file.unitSize.has_value())
        {
            entry.size = file.unitSize;
            entry.sha256 = file.unitSha256;
        }

        if (withUnitText)
            entry.unitText = file.unitText;

        logged.push_back (std::move (entry));
    }
    return logged;
}

JobRecord unitJobRecord (JobKind job, const Target& target, const std::string& bundlePath,
                         const UnitResult& result, double seconds)
{
    auto record = jobRecord (job, target.identity, target.displayName, {}, bundlePath);
    recordResult (record, result.job, seconds);
    record.unit = result.identity;
    record.files = loggedFiles (result.files);
    record.tries = result.tries;
    record.bundleSha256 = result.bundleSha256;
    return record;
}

IdentifyResult identifyUnit (protocol::DeviceFileClient& device)
{
    using Problem = protocol::IdentifyProblem;

    StatusDetails details;
    if (! serial::text::wideToUtf8 (device.portName(), details.portName))
        details.portName.clear();   // "this port"

    const auto failedWith = [&details] (Outcome outcome, Cause cause)
    {
        return failed (outcome, cause, details);
    };

    try
    {
        auto found = protocol::askIdentity (device);

        switch (found.problem)
        {
            case Problem::none:     return { { Outcome::succeeded, statusText (JobStep::identifyUnit, Cause::none), {} },
                                             std::move (found.identity) };
            case Problem::lineGone: return failedWith (Outcome::transferFailed, Cause::cut);
            case Problem::tooLong:  return failedWith (Outcome::transferFailed, Cause::answerTooLong);
            case Problem::tooSlow:  return failedWith (Outcome::transferFailed, Cause::tooSlow);
            case Problem::noAnswer: break;
        }

        return failedWith (Outcome::transferFailed, Cause::noAnswer);
    }
    catch (const std::bad_alloc&)
    {
        return failedWith (Outcome::outOfMemory, Cause::outOfMemory);
    }
}

IdentifyResult identifyUnit (const std::wstring& portName)
{
    serial::OpenError error;
    const auto port = serial::openSerialPort (portName, error);

    if (port == nullptr)
        return { portFailed (error), {} };

    protocol::DeviceFileClient device (*port);
    return identifyUnit (device);
}

//==============================================================================
static UnitResult applyWholeUnit (protocol::DeviceFileClient& device, const CheckedBundle& bundle, const ApplyOptions& options,
                                   const JobMonitor& monitor)
{
    auto result = resultFor (bundle);

    // Who the unit is comes first: a unit of another model is not written to at all.
    if (auto failure = identifyFor (device, result, JobStep::applyUnit, monitor))
    {
        result.job = std::move (*failure);
        return result;
    }

    if (! options.anyModel)
    {
        if (auto refused = modelRefusal (result.identity, bundle.manifest))
        {
            result.job = std::move (*refused);
            return result;
        }
    }

    if (options.dryRun)
    {
        for (std::size_t i = 0; i < bundle.files.size(); ++i)
            result.files[i].fate = FileFate::wouldWrite;

        StatusDetails details;
        details.dryRun = true;
        details.files = fatesOf (result.files);
        result.job = unitJobEnded (JobStep::applyUnit, Outcome::dryRun, Cause::none, details, 0);
        return result;
    }

    // What an earlier try wrote is on the unit it wrote to: only a unit that
    // says it is that one again (its serial number among it) holds it.
    const auto sameUnitAsBefore = result.identity.serialNumber.has_value() && result.identity == options.earlierUnit;
    const auto doneBefore = sameUnitAsBefore ? options.earlierFates.size() : 0;
    uint64_t moved = 0;

    for (std::size_t i = 0; i < bundle.files.size(); ++i)
    {
        const auto& file = bundle.files[i];
        auto& fileResult = result.files[i];
        auto& fate = fileResult.fate;

        if (i < doneBefore)
        {
            fate = options.earlierFates[i];
            continue;
        }

        // A stop between two files leaves the next one as it is, not emptied.
        if (auto stopped = stoppedBefore (monitor, JobStep::applyUnit, file.deviceName, moved))
        {
            result.job = std::move (*stopped);
            return result;
        }

        const auto perFile = fileMonitor (monitor, file.deviceName);

        // Reading costs what writing costs, and a write with its read-back
        // twice that: a file the unit holds already is left after one read.
        // A file it lacks is known at the open, before a byte has moved.
        if (options.onlyChanged)
        {
            auto compared = compareWithUnit (device, file, perFile, fileResult);

            if (! compared.succeeded())
            {
                fate = FileFate::notReached;
                result.job = failedAt (std::move (compared), file.deviceName, JobStep::applyUnit, moved);
                return result;
            }

            moved += compared.fileBytes;

            if (fate == FileFate::same)
            {
                fate = FileFate::unchanged;
                continue;
            }

            // What the unit held is about to be replaced: the result tells what it holds after.
            fileResult.fate = FileFate::notReached;
            fileResult.unitSize.reset();
            fileResult.unitSha256.clear();
            fileResult.unitText.reset();

            if (auto stopped = stoppedBefore (monitor, JobStep::applyUnit, file.deviceName, moved))
            {
                result.job = std::move (*stopped);
                return result;
            }

            // From the read that compared to the write: its progress counts anew.
            if (perFile.onPhase != nullptr)
                perFile.onPhase (Phase::transferring);
        }

        const auto readBack = ! options.readBack ? ReadBack::none
                            : file.kind == BundleFileKind::phoneList ? ReadBack::quiet : ReadBack::shown;
        bool wholeWritten = false;

        auto written = writeDeviceFile (device, writeTransferOf (file), file.bytes, readBack, perFile, &wholeWritten);

        if (written.succeeded())
        {
            fate = options.readBack ? FileFate::checked : FileFate::written;
            moved += written.fileBytes;
            continue;
        }

        // The device opens a file for writing by emptying it: a write that
        // failed leaves it cut short, one whose read-back failed is whole
        // (though not known to hold these bytes), one that read back other
        // bytes holds them.
        fate = written.outcome == Outcome::verifyFailed ? FileFate::differs
             : wholeWritten ? FileFate::written : FileFate::incomplete;

        result.job = failedAt (std::move (written), file.deviceName, JobStep::applyUnit, moved);
        return result;
    }

    StatusDetails details;
    details.files = fatesOf (result.files);
    result.job = unitJobEnded (JobStep::applyUnit, Outcome::succeeded, Cause::none, details, moved);
    return result;
}

// Memory that runs out ends a unit job like any other, with its cause:
// never by an exception out of a job.
UnitResult applyUnit (protocol::DeviceFileClient& device, const CheckedBundle& bundle, const ApplyOptions& options,
                      const JobMonitor& monitor)
{
    try
    {
        return applyWholeUnit (device, bundle, options, monitor);
    }
    catch (const std::bad_alloc&)
    {
        auto result = resultFor (bundle);
        result.job = stepEnded (JobStep::writeGong, Outcome::outOfMemory, Cause::outOfMemory);
        return result;
    }
}

UnitResult applyUnit (const std::wstring& portName, const CheckedBundle& bundle, const ApplyOptions& options,
                      const JobMonitor& monitor)
{
    return onUnitPort (portName, bundle, [&] (protocol::DeviceFileClient& device) { return applyUnit (device, bundle, options, monitor); });
}

//==============================================================================
static SavedUnit readWholeUnit (protocol::DeviceFileClient& device, const JobMonitor& monitor)
{
    SavedUnit saved;
    auto& result = saved.result;

    for (const auto& name : unitDeviceFiles())
        result.files.push_back ({ name, FileFate::notReached });

    const auto failure = identifyFor (device, result, JobStep::readUnit, monitor);
    saved.contents.reference = result.identity;

    if (failure.has_value())
    {
        result.job = *failure;
        return saved;
    }

    uint64_t moved = 0;

    for (std::size_t i = 0; i < result.files.size(); ++i)
    {
        const auto& name = result.files[i].deviceFile;
        const auto isList = i == 0;

        if (auto stopped = stoppedBefore (monitor, JobStep::readUnit, name, moved))
        {
            result.job = std::move (*stopped);
            return saved;
        }

        const auto perFile = fileMonitor (monitor, name);
        const auto transfer = isList ? listTransfer (name, JobStep::readList)
                                     : DeviceFileTransfer { name, protocol::DeviceFileClient::Content::binary,
                                                            JobStep::readGong, JobStep::checkGong };
        auto read = readDeviceFile (device, transfer, perFile);

        // A unit without its second gong refuses to open it; one whose gong
        // was never set holds it empty. Either way there is nothing to put on
        // another unit, and applying the bundle leaves that unit's as it is.
        // The list is every unit's: a list that cannot be read fails the job.
        const auto lacksIt = ! isList && ((read.outcome == Outcome::openFailed && read.cause == Cause::refused)
                                          || (read.succeeded() && read.data.empty()));

        if (lacksIt)
        {
            result.files[i].fate = FileFate::leftAsIs;
            saved.contents.absent.push_back (name);
            continue;
        }

        if (! read.succeeded())
        {
            result.job = failedAt (std::move (read), name, JobStep::readUnit, moved);
            return saved;
        }

        moved += read.fileBytes;
        result.files[i].fate = FileFate::read;
        result.files[i].unitSize = static_cast<uint64_t> (read.data.size());
        result.files[i].unitSha256 = sha256Hex (read.data);
        saved.contents.files.push_back ({ name, isList ? BundleFileKind::phoneList : BundleFileKind::gong, std::move (read.data) });
    }

    StatusDetails details;
    details.files = fatesOf (result.files);
    result.job = unitJobEnded (JobStep::readUnit, Outcome::succeeded, Cause::none, details, moved);
    return saved;
}

SavedUnit readUnit (protocol::DeviceFileClient& device, const JobMonitor& monitor)
{
    try
    {
        return readWholeUnit (device, monitor);
    }
    catch (const std::bad_alloc&)
    {
        SavedUnit saved;
        saved.result.job = stepEnded (JobStep::readGong, Outcome::outOfMemory, Cause::outOfMemory);
        return saved;
    }
}

SavedUnit readUnit (const std::wstring& portName, const JobMonitor& monitor)
{
    serial::OpenError error;
    const auto port = serial::openSerialPort (portName, error);

    if (port == nullptr)
    {
        SavedUnit saved;
        saved.result.job = portFailed (error);
        return saved;
    }

    protocol::DeviceFileClient device (*port);
    return readUnit (device, monitor);
}

UnitResult saveUnit (const std::wstring& portName, const std::string& bundlePath, const std::string& programVersion,
                     const JobMonitor& monitor)
{
    auto saved = readUnit (portName, monitor);
    auto result = std::move (saved.result);

    // The bundle is written only from a whole read: a unit half read is no reference.
    if (! result.job.succeeded())
        return result;

    StatusDetails details;
    details.localPath = bundlePath;
    const auto written = writeUnitBundle (LocalPath { bundlePath }, saved.contents, timestampNow(), programVersion);
    details.systemReason = written.problem();

    if (written.succeeded())
    {
        result.job.status = statusText (JobStep::saveUnit, Cause::none, details);
        return result;
    }

    result.job.outcome = Outcome::localFileFailed;
    result.job.cause = Cause::destinationUnwritable;
    result.job.status = statusText (JobStep::saveUnit, Cause::destinationUnwritable, details);
    return result;
}

} // namespace vx40::jobs
