#include "DeviceJobs.h"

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
    const char* const invalidAnswerStatus = "ERROR: invalid answer from device (number out of range)";
    const char* const outOfMemoryStatus = "ERROR: not enough memory for the transfer";
    const char* const deviceFileTooLargeStatus = "ERROR: the device announced a file larger than 64 MiB";
    const char* const readBackFailedStatus = "ERROR: couldn't read the list back to check it";

    using Problem = protocol::DeviceFileClient::TransferProblem;
    using Content = protocol::DeviceFileClient::Content;
    using OpenMode = protocol::DeviceFileClient::OpenMode;

    JobResult result (Outcome outcome, std::string status, std::string data = {})
    {
        return JobResult { outcome, std::move (status), std::move (data) };
    }

    /** The failure of a read or write, with `failedStatus` for a plain failure. */
    JobResult transferFailure (const protocol::DeviceFileClient& device, const char* failedStatus,
                               const char* cancelledStatus = "Cancelled")
    {
        switch (device.lastTransferProblem())
        {
            case Problem::tooLarge:  return result (Outcome::tooLarge, deviceFileTooLargeStatus);
            case Problem::cancelled: return result (Outcome::cancelled, cancelledStatus);
            case Problem::none:
            case Problem::failed:    break;
        }

        return result (Outcome::transferFailed, failedStatus);
    }

    /** Runs `job`; whatever ends it early becomes its status: an "ERROR: ..." text
        for a number too large in an answer or for memory that ran out. The device
        file (when opened) is closed by then. */
    template <typename Job>
    JobResult guarded (Job&& job)
    {
        try
        {
            return job();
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

    /** Opens the port, runs `job` on the device behind it, and closes the port
        again. A port that cannot be opened gives its own "[ERROR]:..." text. */
    template <typename Job>
    JobResult onPort (const std::wstring& portName, Job&& job)
    {
        serial::OpenError error;
        const auto port = serial::openSerialPort (portName, error);

        if (port == nullptr)
            return result (Outcome::portFailed, serial::describeOpenError (error));

        protocol::DeviceFileClient device (*port);
        return job (device);
    }

    std::string noAnswerCause (const protocol::DeviceFileClient& device)
    {
        std::string name;
        if (! serial::text::wideToUtf8 (device.portName(), name) || name.empty())
            name = "this port";

        return "no answer from the device on " + name + " (is it the VX40's port?)";
    }

    /** Why the device gave no handle for `deviceFile` (`handle`, below 1). */
    std::string openFailureCause (const protocol::DeviceFileClient& device, const std::string& deviceFile, int handle)
    {
        using Answer = protocol::DeviceFileClient::OpenAnswer;

        switch (device.lastOpenAnswer())
        {
            // Silence is not a missing file: the technician should look at the
            // port, not for the file.
            case Answer::unanswered: return noAnswerCause (device);
            case Answer::refused:    return "the device refused to open " + deviceFile + " (it answered ERROR)";
            case Answer::noHandle:   return "the device answered the open of " + deviceFile + " without a handle";
            case Answer::opened:     break;
        }

        return "the device answered the open of " + deviceFile + " with handle " + std::to_string (handle)
             + ", which is no usable handle";
    }

    const char* cutWriteCause (protocol::DeviceFileClient::WriteFailure failure)
    {
        using Failure = protocol::DeviceFileClient::WriteFailure;

        switch (failure)
        {
            case Failure::lineGone:    return "the connection was lost";
            case Failure::noAnswer:    return "the device stopped answering";
            case Failure::refused:     return "the device refused the data";
            case Failure::noConnect:   return "the device did not take the data (no CONNECT)";
            case Failure::portStalled: return "the port stopped taking data";
            case Failure::none:        break;
        }

        return "the write did not complete";
    }

    /** The failure of a write of `size` bytes to `deviceFile`, after the device
        opened it for writing: the file is emptied by then, and holds at most
        what came before the cut, so the status says so, and how far it got
        (the bytes that left the computer). A cancel keeps its own text. */
    JobResult writeFailure (const protocol::DeviceFileClient& device, const char* failedStatus, const char* cancelledStatus,
                            const std::string& deviceFile, uint64_t size)
    {
        if (device.lastTransferProblem() != Problem::failed)
            return transferFailure (device, failedStatus, cancelledStatus);

        const auto sent = std::min (device.lastWriteSent(), size);
        const auto percent = size == 0 ? uint64_t { 0 } : sent * 100 / size;

        return result (Outcome::transferFailed, std::string (failedStatus) + ": " + cutWriteCause (device.lastWriteFailure())
                                                    + " at " + std::to_string (percent) + " %; " + deviceFile
                                                    + " on the device is incomplete until it is written again whole");
    }

    /** Opens the device file and arms the guard that closes it, then runs `transfer`. */
    template <typename Transfer>
    JobResult withDeviceFile (protocol::DeviceFileClient& device, const std::string& deviceFile, OpenMode mode,
                              const char* openFailedStatus, Transfer&& transfer)
    {
        const auto handle = device.openFile (deviceFile, mode);

        if (handle < 1)
            return result (Outcome::openFailed, std::string (openFailedStatus) + ": " + openFailureCause (device, deviceFile, handle));

        protocol::OnScopeExit closeDeviceFile ([&device, handle] { device.closeFile (handle); });
        return transfer (handle);
    }

    /** Passes a job's progress and phases on to its monitor, and keeps count of
        the file bytes the job has moved: what its transfers last reported, so
        that one that stops or fails part-way has moved as far as it got. The
        device's monitor is taken off again when the job ends: it refers to this. */
    class Watch
    {
    public:
        Watch (protocol::DeviceFileClient& deviceToWatch, const JobMonitor& monitorToUse)
            : device (deviceToWatch), monitor (monitorToUse)
        {
            watched();
        }

        ~Watch()
        {
            device.setTransferMonitor ({});
        }

        /** The transfers that follow report their progress as they count it, of
            the file's size: a read-back that checks a write moves the same file
            again, never more of it, so the bytes moved are the most either
            transfer reported. */
        void watched()
        {
            protocol::DeviceFileClient::TransferMonitor watching { nullptr, monitor.cancelRequested };
            watching.onWriteStopped = [this] { enter (Phase::stopping); };

            watching.onProgress = [this] (uint64_t done, uint64_t expected)
            {
                moved = std::max (moved, done);

                if (monitor.onProgress != nullptr)
                    monitor.onProgress (done, expected);
            };

            device.setTransferMonitor (std::move (watching));
        }

        /** A short check that is neither progress nor stopped by a cancel. */
        void unwatched()
        {
            device.setTransferMonitor ({});
        }

        void enter (Phase phase) const
        {
            if (monitor.onPhase != nullptr)
                monitor.onPhase (phase);
        }

        /** `job` with the file bytes moved: `fileSize` after a success, else as
            far as the transfers got. */
        JobResult counted (JobResult job, uint64_t fileSize) const
        {
            job.fileBytes = job.succeeded() ? fileSize : moved;
            return job;
        }

    private:
        protocol::DeviceFileClient& device;
        const JobMonitor& monitor;
        uint64_t moved = 0;

        Watch (const Watch&) = delete;
        Watch& operator= (const Watch&) = delete;
    };
}

const char* gongDeviceFile (GongSlot slot)
{
    return slot == GongSlot::second ? "gongR.mp3" : "gong.mp3";
}

std::optional<JobResult> checkDeviceFileName (const std::string& deviceFile)
{
    if (protocol::isValidDeviceFileName (deviceFile))
        return std::nullopt;

    return result (Outcome::invalidInput, protocol::invalidDeviceFileNameStatus);
}

//==============================================================================
JobResult readPhoneList (protocol::DeviceFileClient& device, const std::string& deviceFile, const JobMonitor& monitor)
{
    if (auto refused = checkDeviceFileName (deviceFile))
        return *refused;

    Watch watch (device, monitor);

    auto read = guarded ([&]
    {
        return withDeviceFile (device, deviceFile, OpenMode::reading, "ERROR: couldn't open file", [&] (int handle)
        {
            std::string bytes;

            if (! device.readFile (handle, Content::text, bytes))
                return transferFailure (device, "ERROR: couldn't read file", "Cancelled: phone list not read");

            return result (Outcome::succeeded, "Ready", std::move (bytes));
        });
    });

    const auto size = static_cast<uint64_t> (read.data.size());
    return watch.counted (std::move (read), size);
}

JobResult writePhoneList (protocol::DeviceFileClient& device, const std::string& deviceFile, const std::string& bytes,
                          const JobMonitor& monitor)
{
    if (auto refused = checkDeviceFileName (deviceFile))
        return *refused;

    Watch watch (device, monitor);

    auto job = guarded ([&]
    {
        const auto written = withDeviceFile (device, deviceFile, OpenMode::writing, "ERROR: couldn't parse handle", [&] (int handle)
        {
            if (! device.writeFile (handle, Content::text, bytes))
                return writeFailure (device, "ERROR: couldn't write file", "Cancelled: phone list incomplete on the device",
                                     deviceFile, bytes.size());

            return result (Outcome::succeeded, "File written");
        });

        if (! written.succeeded())
            return written;

        // A device that said OK may still hold something else (a flash page
        // that did not take): the list counts as written only when the device
        // gives back exactly these bytes. The check is short and not shown as
        // progress of its own, and the list has moved once by then.
        watch.unwatched();

        return withDeviceFile (device, deviceFile, OpenMode::reading, readBackFailedStatus, [&] (int handle)
        {
            std::string stored;

            if (! device.readFile (handle, Content::text, stored))
                return transferFailure (device, readBackFailedStatus);

            if (stored != bytes)
                return result (Outcome::verifyFailed, "ERROR: the device holds a different list than was written");

            return written;
        });
    });

    return watch.counted (std::move (job), bytes.size());
}

JobResult writeGong (protocol::DeviceFileClient& device, GongSlot slot, const std::string& localPath, const JobMonitor& monitor,
                     GongCheck check)
{
    Watch watch (device, monitor);
    uint64_t size = 0;

    auto job = guarded ([&]
    {
        // The local file is read before the device file is opened: opening a
        // device file for writing empties it, and a gong the device already
        // has must not be lost to a local file that cannot be read.
        const auto gong = loadLocalFile (localPath, LocalFileKind::gong);

        if (! gong.succeeded())
            return gong;

        size = static_cast<uint64_t> (gong.data.size());
        const auto checked = check == GongCheck::readBack;

        const auto written = withDeviceFile (device, gongDeviceFile (slot), OpenMode::writing, "ERROR: couldn't open gong file", [&] (int handle)
        {
            if (! device.writeFile (handle, Content::binary, gong.data))
                return writeFailure (device, "ERROR: couldn't write gong file", "Cancelled: gong file incomplete on the device",
                                     gongDeviceFile (slot), size);

            return result (Outcome::succeeded, "Gong file written");
        });

        if (! written.succeeded() || ! checked)
            return written;

        // A unit whose flash did not take the sound still says OK: only its
        // bytes read back tell. The read-back is a phase of its own, with its
        // progress over the file's size again.
        watch.enter (Phase::checking);

        return withDeviceFile (device, gongDeviceFile (slot), OpenMode::reading, "ERROR: couldn't read the gong back to check it", [&] (int handle)
        {
            std::string stored;

            if (! device.readFile (handle, Content::binary, stored))
                return transferFailure (device, "ERROR: couldn't read the gong back to check it",
                                        "Cancelled: gong file written, not checked");

            if (stored != gong.data)
                return result (Outcome::verifyFailed, "ERROR: the device holds a different gong than was written");

            return result (Outcome::succeeded, "Gong file written and checked");
        });
    });

    return watch.counted (std::move (job), size);
}

JobResult readGong (protocol::DeviceFileClient& device, GongSlot slot, const JobMonitor& monitor)
{
    Watch watch (device, monitor);

    auto read = guarded ([&]
    {
        return withDeviceFile (device, gongDeviceFile (slot), OpenMode::reading, "ERROR: couldn't open gong file", [&] (int handle)
        {
            std::string gong;

            if (! device.readFile (handle, Content::binary, gong))
                return transferFailure (device, "ERROR: couldn't read gong file", "Cancelled: gong file not read");

            if (gong.empty())
                return result (Outcome::emptyFile, "ERROR: gong file is empty");

            return result (Outcome::succeeded, "Gong file read", std::move (gong));
        });
    });

    const auto size = static_cast<uint64_t> (read.data.size());
    return watch.counted (std::move (read), size);
}

JobResult saveGong (protocol::DeviceFileClient& device, GongSlot slot, const std::string& localPath, const JobMonitor& monitor)
{
    if (auto refused = checkSaveDestination (localPath, LocalFileKind::gong))
        return *refused;

    const auto read = readGong (device, slot, monitor);

    if (! read.succeeded())
        return read;

    // The gong came whole from the device, whether or not it could be saved.
    auto saved = saveLocalFile (localPath, read.data, LocalFileKind::gong);
    saved.fileBytes = read.fileBytes;
    return saved;
}

//==============================================================================
JobResult readPhoneList (const std::wstring& portName, const std::string& deviceFile, const JobMonitor& monitor)
{
    if (auto refused = checkDeviceFileName (deviceFile))
        return *refused;

    return onPort (portName, [&] (protocol::DeviceFileClient& device) { return readPhoneList (device, deviceFile, monitor); });
}

JobResult writePhoneList (const std::wstring& portName, const std::string& deviceFile, const std::string& bytes,
                          const JobMonitor& monitor)
{
    if (auto refused = checkDeviceFileName (deviceFile))
        return *refused;

    return onPort (portName, [&] (protocol::DeviceFileClient& device) { return writePhoneList (device, deviceFile, bytes, monitor); });
}

JobResult writeGong (const std::wstring& portName, GongSlot slot, const std::string& localPath, const JobMonitor& monitor,
                     GongCheck check)
{
    return onPort (portName, [&] (protocol::DeviceFileClient& device) { return writeGong (device, slot, localPath, monitor, check); });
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
