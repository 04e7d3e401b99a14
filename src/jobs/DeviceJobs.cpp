#include "DeviceJobs.h"

#include "LocalFiles.h"

#include <protocol/DeviceFileName.h>
#include <protocol/DevicePauses.h>
#include <protocol/FileText.h>
#include <protocol/OnScopeExit.h>
#include <protocol/TransferLimits.h>
#include <serial/SerialPortDriver.h>

#include <juce_core/juce_core.h>

#include <new>
#include <stdexcept>

namespace vx40jobs
{

const char* const defaultPhoneListFile = "phone_numbers.txt";

namespace
{
    const char* const invalidAnswerStatus = "ERROR: invalid answer from device (number out of range)";
    const char* const outOfMemoryStatus = "ERROR: not enough memory for the transfer";
    const char* const deviceFileTooLargeStatus = "ERROR: the device announced a file larger than 64 MiB";
    const char* const readBackFailedStatus = "ERROR: couldn't read the list back to check it";
    const char* const localGongTooLargeStatus = "ERROR: gong file is larger than 64 MiB";

    using Problem = SerialPortDriver::TransferProblem;

    JobResult result (Outcome outcome, std::string status, std::string data = {})
    {
        return JobResult { outcome, std::move (status), std::move (data) };
    }

    /** The failure of a read or write, with `failedStatus` for a plain failure. */
    JobResult transferFailure (const SerialPortDriver& driver, const char* failedStatus,
                               const char* cancelledStatus = "Cancelled")
    {
        switch (driver.lastTransferProblem())
        {
            case Problem::tooLarge:  return result (Outcome::tooLarge, deviceFileTooLargeStatus);
            case Problem::cancelled: return result (Outcome::cancelled, cancelledStatus);
            case Problem::none:
            case Problem::failed:    break;
        }

        return result (Outcome::transferFailed, failedStatus);
    }

    /** Opens a driver on the port and runs `job` with it. Whatever ends the job
        early becomes its status: the driver's own message when the port could
        not be opened, an "ERROR: ..." text for a number too large in an answer
        or for memory that ran out. The device file (when opened) and the port
        are closed by then. */
    JobResult runOnPort (const std::wstring& portName, const JobMonitor& monitor,
                         const std::function<JobResult (SerialPortDriver&)>& job)
    {
        try
        {
            SerialPortDriver driver (portName.c_str());
            driver.setTransferMonitor ({ monitor.onProgress, monitor.cancelRequested });
            return job (driver);
        }
        catch (const char* message)
        {
            return result (Outcome::portFailed, message);
        }
        catch (const std::out_of_range&)
        {
            return result (Outcome::invalidAnswer, invalidAnswerStatus);
        }
        catch (const std::bad_alloc&)
        {
            return result (Outcome::outOfMemory, outOfMemoryStatus);
        }
    }

    /** Opens the device file and arms the guard that closes it, then runs `transfer`. */
    JobResult withDeviceFile (SerialPortDriver& driver, const std::string& deviceFile, bool forWriting,
                              const char* openFailedStatus, const std::function<JobResult (int handle)>& transfer)
    {
        const auto handle = driver.openFile (deviceFile, forWriting);

        if (handle < 1)
            return result (Outcome::openFailed, openFailedStatus);

        OnScopeExit closeDeviceFile ([&driver, handle] { driver.closeFile (handle); });
        return transfer (handle);
    }
}

const char* gongDeviceFile (GongSlot slot)
{
    return slot == GongSlot::second ? "gongR.mp3" : "gong.mp3";
}

JobResult readPhoneList (const std::wstring& portName, const std::string& deviceFile, const JobMonitor& monitor)
{
    if (! isValidDeviceFileName (deviceFile))
        return result (Outcome::invalidInput, invalidDeviceFileNameStatus);

    return runOnPort (portName, monitor, [&] (SerialPortDriver& driver)
    {
        return withDeviceFile (driver, deviceFile, false, "ERROR: couldn't open file", [&] (int handle)
        {
            std::string answer;

            if (! driver.readFile (handle, answer))
                return transferFailure (driver, "ERROR: couldn't read file", "Cancelled: phone list not read");

            return result (Outcome::succeeded, "Ready", fileBytesOfTextRead (answer));
        });
    });
}

JobResult writePhoneList (const std::wstring& portName, const std::string& deviceFile, const std::string& bytes,
                          const JobMonitor& monitor)
{
    if (! isValidDeviceFileName (deviceFile))
        return result (Outcome::invalidInput, invalidDeviceFileNameStatus);

    return runOnPort (portName, monitor, [&] (SerialPortDriver& driver)
    {
        const auto written = withDeviceFile (driver, deviceFile, true, "ERROR: couldn't parse handle", [&] (int handle)
        {
            std::string answer;

            if (! driver.writeFile (handle, bytes, answer))
                return transferFailure (driver, "ERROR: couldn't write file", "Cancelled: phone list incomplete on the device");

            return result (Outcome::succeeded, "File written");
        });

        if (! written.succeeded())
            return written;

        // A device that said OK may still hold something else (a flash page
        // that did not take): the list counts as written only when the device
        // gives back exactly these bytes. The check is short and not shown as
        // progress of its own.
        driver.setTransferMonitor ({});

        return withDeviceFile (driver, deviceFile, false, readBackFailedStatus, [&] (int handle)
        {
            std::string answer;

            if (! driver.readFile (handle, answer))
                return transferFailure (driver, readBackFailedStatus);

            if (fileBytesOfTextRead (answer) != bytes)
                return result (Outcome::verifyFailed, "ERROR: the device holds a different list than was written");

            return written;
        });
    });
}

JobResult writeGong (const std::wstring& portName, GongSlot slot, const std::string& localPath, const JobMonitor& monitor)
{
    return runOnPort (portName, monitor, [&] (SerialPortDriver& driver)
    {
        // The local file is read before the device file is opened: opening a
        // device file for writing empties it, and a gong the device already
        // has must not be lost to a local file that cannot be read.
        std::string gong;
        const auto absolute = juce::File::isAbsolutePath (localPath);

        switch (absolute ? readRegularFile (localPath, maxTransferBytes, gong) : LocalRead::failed)
        {
            case LocalRead::ok:         break;
            case LocalRead::tooLarge:   return result (Outcome::tooLarge, localGongTooLargeStatus);
            case LocalRead::notRegular:
            case LocalRead::failed:     return result (Outcome::localFileFailed, "ERROR: couldn't read gong file");
        }

        return withDeviceFile (driver, gongDeviceFile (slot), true, "ERROR: couldn't open gong file", [&] (int handle)
        {
            std::string answer;

            if (! driver.writeFileData (handle, gong.data(), static_cast<uint32_t> (gong.size()), answer))
                return transferFailure (driver, "ERROR: couldn't write gong file", "Cancelled: gong file incomplete on the device");

            return result (Outcome::succeeded, "Gong file written");
        });
    });
}

JobResult readGong (const std::wstring& portName, GongSlot slot, const JobMonitor& monitor)
{
    return runOnPort (portName, monitor, [&] (SerialPortDriver& driver)
    {
        return withDeviceFile (driver, gongDeviceFile (slot), false, "ERROR: couldn't open gong file", [&] (int handle)
        {
            juce::MemoryBlock gong;

            if (! driver.readFileData (handle, gong))
                return transferFailure (driver, "ERROR: couldn't read gong file", "Cancelled: gong file not read");

            if (gong.getSize() == 0)
                return result (Outcome::emptyFile, "ERROR: gong file is empty");

            return result (Outcome::succeeded, "Gong file read",
                           std::string (static_cast<const char*> (gong.getData()), gong.getSize()));
        });
    });
}

JobResult storeGongFile (const std::string& localPath, const std::string& bytes)
{
    try
    {
        if (! juce::File::isAbsolutePath (localPath) || ! isReplaceableFile (localPath))
            return result (Outcome::localFileFailed, "ERROR: couldn't save gong file");

        // replaceWithData writes a temporary file beside the chosen one and moves it
        // into place, so a failed write leaves an existing file as it was.
        if (! juce::File (localPath).replaceWithData (bytes.data(), bytes.size()))
            return result (Outcome::localFileFailed, "ERROR: couldn't save gong file");

        return result (Outcome::succeeded, "Gong file saved");
    }
    catch (const std::bad_alloc&)
    {
        return result (Outcome::outOfMemory, outOfMemoryStatus);
    }
}

JobResult saveGong (const std::wstring& portName, GongSlot slot, const std::string& localPath, const JobMonitor& monitor)
{
    if (! juce::File::isAbsolutePath (localPath) || ! isReplaceableFile (localPath))
        return result (Outcome::localFileFailed, "ERROR: couldn't save gong file");

    auto read = readGong (portName, slot, monitor);

    if (! read.succeeded())
        return read;

    return storeGongFile (localPath, read.data);
}

uint32_t fixedPausesMs (JobKind kind)
{
    using namespace devicepauses;

    constexpr auto openForReading = afterCommandMs;
    constexpr auto openForWriting = afterCommandMs + openForWritingExtraMs;
    constexpr auto close = afterCommandMs;

    switch (kind)
    {
        case JobKind::readPhoneList:  return openForReading + afterCommandMs + close;
        case JobKind::writePhoneList: return openForWriting + afterCommandMs + afterTextMs + close
                                             + openForReading + afterCommandMs + close;   // and read back
        case JobKind::writeGong:      return openForWriting + afterCommandMs + beforeBinaryDataMs + afterBinaryDataMs + close;
        case JobKind::readGong:       return openForReading + afterCommandMs + close;
    }

    return 0;
}

} // namespace vx40jobs
