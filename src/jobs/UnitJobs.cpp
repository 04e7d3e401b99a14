#include "UnitJobs.h"

#include "DeviceTransfer.h"

#include <serial/SerialPort.h>
#include <serial/TextConversion.h>

#include <algorithm>

namespace vx40::jobs
{

namespace
{
    IdentifyResult failed (Outcome outcome, Cause cause, std::string status)
    {
        JobResult job { outcome, std::move (status), {} };
        job.cause = cause;
        return { std::move (job), {} };
    }

    /** The device files a unit has, in the order a bundle holds them. */
    const std::vector<std::string>& unitDeviceFiles()
    {
        static const std::vector<std::string> names { defaultPhoneListFile, gongDeviceFile (GongSlot::first),
                                                      gongDeviceFile (GongSlot::second) };
        return names;
    }

    std::string joined (const std::vector<std::string>& names)
    {
        std::string text;
        for (const auto& name : names)
            text += (text.empty() ? "" : ", ") + name;
        return text;
    }

    /** A transfer's failure text without its own "ERROR: ", to follow the unit's. */
    std::string withoutErrorMark (const std::string& status)
    {
        const std::string mark = "ERROR: ";
        return status.rfind (mark, 0) == 0 ? status.substr (mark.size()) : status;
    }

    /** `job` with `status` in place of its own, its outcome and cause kept. */
    JobResult restated (JobResult job, std::string status)
    {
        job.status = std::move (status);
        return job;
    }

    /** The names of the files that came to `fate`. */
    std::vector<std::string> filesOf (const std::vector<UnitFileResult>& files, FileFate fate)
    {
        std::vector<std::string> names;
        for (const auto& file : files)
            if (file.fate == fate)
                names.push_back (file.deviceFile);
        return names;
    }

    /** "; gongR.mp3 left as it is" for the files the bundle does not hold, or nothing. */
    std::string leftAsIsClause (const std::vector<UnitFileResult>& files, const char* words)
    {
        const auto left = filesOf (files, FileFate::leftAsIs);
        return left.empty() ? std::string() : "; " + joined (left) + words;
    }

    /** Why a unit of this identity is left untouched by the bundle, or nothing
        when its model is the reference's. */
    std::optional<JobResult> modelRefusal (const protocol::UnitIdentity& unit, const UnitManifest& manifest)
    {
        const auto& model = unit.model;
        const auto& reference = manifest.reference.model;
        const std::string anyway = " (--any-model applies it anyway)";

        if (model.has_value() && reference.has_value() && *model == *reference)
            return std::nullopt;

        JobResult refused;
        refused.outcome = Outcome::invalidInput;

        if (! model.has_value())
        {
            refused.cause = Cause::modelUnknown;
            refused.status = "Unit left untouched: it does not say its model, the bundle's is "
                           + reference.value_or ("unknown") + anyway;
        }
        else if (! reference.has_value())
        {
            refused.cause = Cause::modelUnknown;
            refused.status = "Unit left untouched: its model is " + *model + ", the bundle does not name its reference's" + anyway;
        }
        else
        {
            refused.cause = Cause::modelMismatch;
            refused.status = "Unit left untouched: its model is " + *model + ", the bundle's is " + *reference + anyway;
        }

        return refused;
    }

    /** The monitor a file's transfer is given: the job's own, its file
        announced first, so that its progress counts this file from here. */
    JobMonitor fileMonitor (const JobMonitor& monitor, const std::string& deviceFile)
    {
        if (monitor.onFile != nullptr)
            monitor.onFile (deviceFile);

        JobMonitor perFile = monitor;
        perFile.onFile = nullptr;   // one file: its transfer never announces another
        return perFile;
    }

    bool stopRequested (const JobMonitor& monitor)
    {
        return monitor.cancelRequested != nullptr && monitor.cancelRequested->load();
    }

    DeviceFileTransfer writeTransferOf (const BundleFile& file)
    {
        return file.kind == BundleFileKind::phoneList ? listTransfer (file.deviceName, JobStep::writeList)
                                                      : DeviceFileTransfer { file.deviceName, protocol::DeviceFileClient::Content::binary,
                                                                             JobStep::writeGong, JobStep::checkGong };
    }

    /** The files of a result before anything is done: the bundle's not reached,
        the unit's files the bundle lacks left as they are. */
    std::vector<UnitFileResult> plannedFiles (const CheckedBundle& bundle)
    {
        std::vector<UnitFileResult> files;

        for (const auto& file : bundle.files)
            files.push_back ({ file.deviceName, FileFate::notReached });

        for (const auto& name : unitDeviceFiles())
            if (std::none_of (bundle.files.begin(), bundle.files.end(), [&name] (const BundleFile& f) { return f.deviceName == name; }))
                files.push_back ({ name, FileFate::leftAsIs });

        return files;
    }
}

const char* const saveUnitJob = "save-unit";
const char* const applyUnitJob = "apply-unit";

const char* fileFateWords (FileFate fate)
{
    switch (fate)
    {
        case FileFate::written:     return "written";
        case FileFate::checked:     return "written and checked";
        case FileFate::notReached:  return "not reached";
        case FileFate::incomplete:  return "incomplete";
        case FileFate::differs:     return "written, but the unit holds other bytes";
        case FileFate::wouldWrite:  return "would be written";
        case FileFate::leftAsIs:    return "left as it is";
        case FileFate::read:        return "read";
    }

    return fileFateName (fate);
}

std::vector<LoggedFile> loggedFiles (const std::vector<UnitFileResult>& files)
{
    std::vector<LoggedFile> logged;
    for (const auto& file : files)
        logged.push_back ({ file.deviceFile, fileFateName (file.fate) });
    return logged;
}

JobRecord unitJobRecord (const char* job, const Target& target, const std::string& bundlePath,
                         const UnitResult& result, double seconds)
{
    JobRecord record;
    record.portIdentity = serial::text::toUtf8 (target.identity);
    record.portName = serial::text::toUtf8 (target.displayName);
    record.job = job;
    record.localFile = bundlePath;
    recordResult (record, result.job, seconds);
    record.unit = result.identity;
    record.files = loggedFiles (result.files);
    return record;
}

const char* fileFateName (FileFate fate)
{
    switch (fate)
    {
        case FileFate::written:     return "written";
        case FileFate::checked:     return "checked";
        case FileFate::notReached:  return "notReached";
        case FileFate::incomplete:  return "incomplete";
        case FileFate::differs:     return "differs";
        case FileFate::wouldWrite:  return "wouldWrite";
        case FileFate::leftAsIs:    return "leftAsIs";
        case FileFate::read:        return "read";
    }

    return "notReached";
}

IdentifyResult identifyUnit (protocol::DeviceFileClient& device)
{
    auto identity = protocol::identifyUnit (device);

    if (! identity.has_value())
    {
        std::string name;
        if (! serial::text::wideToUtf8 (device.portName(), name) || name.empty())
            name = "this port";

        // The words every other job uses for silence: the technician should look at the port.
        return failed (Outcome::transferFailed, Cause::noAnswer,
                       "ERROR: couldn't identify the unit: no answer from the device on " + name + " (is it the VX40's port?)");
    }

    return { { Outcome::succeeded, "Unit identified", {} }, std::move (*identity) };
}

IdentifyResult identifyUnit (const std::wstring& portName)
{
    serial::OpenError error;
    const auto port = serial::openSerialPort (portName, error);

    if (port == nullptr)
        return { portFailed (error), {} };

    protocol::DeviceFileClient device (*port);
    return jobs::identifyUnit (device);   // (not protocol::identifyUnit, which the argument would also find)
}

//==============================================================================
UnitResult applyUnit (protocol::DeviceFileClient& device, const CheckedBundle& bundle, const ApplyOptions& options,
                      const JobMonitor& monitor)
{
    UnitResult result;
    result.files = plannedFiles (bundle);

    // Who the unit is comes first: a unit of another model is not written to at all.
    auto identified = jobs::identifyUnit (device);
    result.identity = identified.identity;

    if (! identified.job.succeeded())
    {
        result.job = restated (identified.job, "ERROR: couldn't apply the unit: " + withoutErrorMark (identified.job.status));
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
        std::vector<std::string> names;
        for (std::size_t i = 0; i < bundle.files.size(); ++i)
        {
            result.files[i].fate = FileFate::wouldWrite;
            names.push_back (bundle.files[i].deviceName);
        }

        result.job = { Outcome::dryRun, "Dry run: would write " + (names.empty() ? std::string ("nothing") : joined (names))
                                            + leftAsIsClause (result.files, " left as it is"), {} };
        return result;
    }

    uint64_t moved = 0;

    for (std::size_t i = 0; i < bundle.files.size(); ++i)
    {
        const auto& file = bundle.files[i];
        auto& fate = result.files[i].fate;

        // A stop between two files leaves the next one as it is, not emptied.
        if (stopRequested (monitor))
        {
            result.job = { Outcome::cancelled, "Cancelled: unit not applied whole: stopped before " + file.deviceName, {} };
            result.job.cause = Cause::cancelled;
            result.job.fileBytes = moved;
            return result;
        }

        const auto perFile = fileMonitor (monitor, file.deviceName);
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

        const auto said = file.deviceName + ": " + withoutErrorMark (written.status);
        const auto status = written.outcome == Outcome::cancelled ? "Cancelled: unit not applied whole: " + said
                                                                  : "ERROR: couldn't apply the unit: " + said;
        written.fileBytes += moved;
        result.job = restated (std::move (written), status);
        return result;
    }

    const auto words = options.readBack ? " written and checked" : " written";
    const auto done = filesOf (result.files, options.readBack ? FileFate::checked : FileFate::written);
    result.job = { Outcome::succeeded, "Unit applied: " + (done.empty() ? std::string ("nothing") : joined (done)) + words
                                        + leftAsIsClause (result.files, " left as it is"), {} };
    result.job.fileBytes = moved;
    return result;
}

UnitResult applyUnit (const std::wstring& portName, const CheckedBundle& bundle, const ApplyOptions& options,
                      const JobMonitor& monitor)
{
    serial::OpenError error;
    const auto port = serial::openSerialPort (portName, error);

    if (port == nullptr)
    {
        UnitResult result;
        result.files = plannedFiles (bundle);
        result.job = portFailed (error);
        return result;
    }

    protocol::DeviceFileClient device (*port);
    return applyUnit (device, bundle, options, monitor);
}

//==============================================================================
SavedUnit readUnit (protocol::DeviceFileClient& device, const JobMonitor& monitor)
{
    SavedUnit saved;
    auto& result = saved.result;

    for (const auto& name : unitDeviceFiles())
        result.files.push_back ({ name, FileFate::notReached });

    auto identified = jobs::identifyUnit (device);
    result.identity = identified.identity;
    saved.contents.reference = identified.identity;

    if (! identified.job.succeeded())
    {
        result.job = restated (identified.job, "ERROR: couldn't read the unit: " + withoutErrorMark (identified.job.status));
        return saved;
    }

    uint64_t moved = 0;

    for (std::size_t i = 0; i < result.files.size(); ++i)
    {
        const auto& name = result.files[i].deviceFile;
        const auto isList = i == 0;

        if (stopRequested (monitor))
        {
            result.job = { Outcome::cancelled, "Cancelled: unit not read: stopped before " + name, {} };
            result.job.cause = Cause::cancelled;
            result.job.fileBytes = moved;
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
            auto status = "ERROR: couldn't read the unit: " + name + ": " + withoutErrorMark (read.status);
            read.fileBytes += moved;
            result.job = restated (std::move (read), std::move (status));
            return saved;
        }

        moved += read.fileBytes;
        result.files[i].fate = FileFate::read;
        saved.contents.files.push_back ({ name, isList ? BundleFileKind::phoneList : BundleFileKind::gong, std::move (read.data) });
    }

    result.job = { Outcome::succeeded, "Unit read: " + joined (filesOf (result.files, FileFate::read)) + " read"
                                        + leftAsIsClause (result.files, " absent"), {} };
    result.job.fileBytes = moved;
    return saved;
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

} // namespace vx40::jobs
