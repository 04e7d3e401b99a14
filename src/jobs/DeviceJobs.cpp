#include "DeviceJobs.h"

#include "DeviceTransfer.h"
#include "JobStatus.h"
#include "LocalFiles.h"

#include <protocol/DeviceFileName.h>
#include <protocol/OnScopeExit.h>
#include <serial/SerialPort.h>
#include <serial/TextConversion.h>

#include <algorithm>
#include <new>
#include <stdexcept>

namespace vx40::jobs
{

const char* const defaultPhoneListFile = "phone_numbers.txt";

namespace
{
    /** Opens the port, runs `job` on the device behind it, and closes the port
        again. A port that cannot be opened gives its own "[ERROR]:..." text,
        and what the port layer found out about it as data. */
    template <typename Job>
    JobResult onPort (const std::wstring& portName, Job&& job)
    {
        serial::OpenError error;
        const auto port = serial::openSerialPort (portName, error);

        if (port == nullptr)
            return portFailed (error);

        protocol::DeviceFileClient device (*port);
        return job (device);
    }

}

const char* gongDeviceFile (GongSlot slot)
{
    return slot == GongSlot::second ? "gongR.mp3" : "gong.mp3";
}

std::optional<JobResult> checkDeviceFileName (const std::string& deviceFile)
{
    if (protocol::isValidDeviceFileName (deviceFile))
        return std::nullopt;

    // The step does not matter: the text is the same for every job.
    return stepEnded (JobStep::readList, Outcome::invalidInput, Cause::invalidFileName);
}

//==============================================================================
JobResult readPhoneList (protocol::DeviceFileClient& device, const std::string& deviceFile, const JobMonitor& monitor)
{
    if (auto refused = checkDeviceFileName (deviceFile))
        return *refused;

    return readDeviceFile (device, listTransfer (deviceFile, JobStep::readList), monitor);
}

JobResult writePhoneList (protocol::DeviceFileClient& device, const std::string& deviceFile, const DeviceBytes& bytes,
                          const JobMonitor& monitor)
{
    if (auto refused = checkDeviceFileName (deviceFile))
        return *refused;

    // A list counts as written only when the device gives back exactly these bytes.
    return writeDeviceFile (device, listTransfer (deviceFile, JobStep::writeList), bytes.bytes, ReadBack::quiet, monitor);
}

JobResult writeGong (protocol::DeviceFileClient& device, GongSlot slot, const DeviceBytes& bytes, const JobMonitor& monitor,
                     GongCheck check)
{
    const auto readBack = check == GongCheck::readBack ? ReadBack::shown : ReadBack::none;
    return writeDeviceFile (device, gongTransfer (slot, JobStep::writeGong), bytes.bytes, readBack, monitor);
}

JobResult readGong (protocol::DeviceFileClient& device, GongSlot slot, const JobMonitor& monitor)
{
    auto read = readDeviceFile (device, gongTransfer (slot, JobStep::readGong), monitor);

    if (read.succeeded() && read.data.empty())
        return stepEnded (JobStep::readGong, Outcome::emptyFile, Cause::deviceEmpty);

    return read;
}

JobResult saveGong (protocol::DeviceFileClient& device, GongSlot slot, const std::string& localPath, const JobMonitor& monitor)
{
    if (auto refused = checkSaveDestination (localPath, LocalFileKind::gong))
        return *refused;

    auto read = readGong (device, slot, monitor);

    if (! read.succeeded())
        return read;

    // The gong came whole from the device, whether or not it could be saved;
    // its bytes go into the save without a copy (a gong may hold 64 MiB).
    auto saved = saveLocalFile (LocalPath { localPath }, DeviceBytes { std::move (read.data) }, LocalFileKind::gong);
    saved.fileBytes = read.fileBytes;
    return saved;
}

//==============================================================================
JobResult portFailed (const serial::OpenError& error)
{
    StatusDetails details;
    details.stage = Stage::openingPort;
    details.portText = serial::describeOpenError (error);

    // Every job's port failure reads the same: the step plays no part in it.
    auto failed = stepEnded (JobStep::readList, Outcome::portFailed, portCause (error.reason), details);
    failed.holder = error.holder;
    failed.group = error.group;
    return failed;
}

JobResult readPhoneList (const std::wstring& portName, const std::string& deviceFile, const JobMonitor& monitor)
{
    if (auto refused = checkDeviceFileName (deviceFile))
        return *refused;

    return onPort (portName, [&] (protocol::DeviceFileClient& device) { return readPhoneList (device, deviceFile, monitor); });
}

JobResult writePhoneList (const std::wstring& portName, const std::string& deviceFile, const DeviceBytes& bytes,
                          const JobMonitor& monitor)
{
    if (auto refused = checkDeviceFileName (deviceFile))
        return *refused;

    return onPort (portName, [&] (protocol::DeviceFileClient& device) { return writePhoneList (device, deviceFile, bytes, monitor); });
}

JobResult writeGong (const std::wstring& portName, GongSlot slot, const DeviceBytes& bytes, const JobMonitor& monitor,
                     GongCheck check)
{
    return onPort (portName, [&] (protocol::DeviceFileClient& device) { return writeGong (device, slot, bytes, monitor, check); });
}

JobResult readGong (const std::wstring& portName, GongSlot slot, const JobMonitor& monitor)
{
    return onPort (portName, [&] (protocol::DeviceFileClient& device) { return readGong (device, slot, monitor); });
}

JobResult saveGong (const std::wstring& portName, GongSlot slot, const std::string& localPath, const JobMonitor& monitor)
{
    if (auto refused = checkSaveDestination (localPath, LocalFileKind::gong))
        return *refused;   // found out before the port is opened

    return onPort (portName, [&] (protocol::DeviceFileClient& device) { return saveGong (device, slot, localPath, monitor); });
}

} // namespace vx40::jobs
