#include "DeviceJobs.h"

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
    using Problem = protocol::DeviceFileClient::TransferProblem;
    using Content = protocol::DeviceFileClient::Content;
    using OpenMode = protocol::DeviceFileClient::OpenMode;

    /** How `step` ended: its status made from the cause. */
    JobResult ended (JobStep step, Outcome outcome, Cause cause, const StatusDetails& details = {}, std::string data = {})
    {
        JobResult job { outcome, statusText (step, cause, details), std::move (data) };
        job.cause = cause;
        return job;
    }

    JobResult succeeded (JobStep step, std::string data = {})
    {
        return ended (step, Outcome::succeeded, Cause::none, {}, std::move (data));
    }

    Cause readCause (protocol::DeviceFileClient::ReadFailure failure)
    {
        using Failure = protocol::DeviceFileClient::ReadFailure;

        switch (failure)
        {
            case Failure::noAnswer:  return Cause::noAnswer;
            case Failure::refused:   return Cause::refused;
            case Failure::noConnect: return Cause::noConnect;
            case Failure::noCount:   return Cause::noCount;
            case Failure::cut:       return Cause::cut;
            case Failure::none:      break;
        }

        return Cause::other;
    }

    Cause writeCause (protocol::DeviceFileClient::WriteFailure failure)
    {
        using Failure = protocol::DeviceFileClient::WriteFailure;

        switch (failure)
        {
            case Failure::lineGone:    return Cause::cut;
            case Failure::noAnswer:    return Cause::noAnswer;
            case Failure::refused:     return Cause::refused;
            case Failure::noConnect:   return Cause::noConnect;
            case Failure::portStalled: return Cause::portStalled;
            case Failure::none:        break;
        }

        return Cause::other;
    }

    Cause openCause (protocol::DeviceFileClient::OpenAnswer answer)
    {
        using Answer = protocol::DeviceFileClient::OpenAnswer;

        switch (answer)
        {
            case Answer::unanswered: return Cause::noAnswer;
            case Answer::refused:    return Cause::refused;
            case Answer::noHandle:   return Cause::noHandle;
            case Answer::opened:     break;
        }

        return Cause::unusableHandle;   // a handle below 1
    }

    /** The failure of a read of `step`. */
    JobResult transferFailure (const protocol::DeviceFileClient& device, JobStep step)
    {
        switch (device.lastTransferProblem())
        {
            case Problem::tooLarge:  return ended (step, Outcome::tooLarge, Cause::deviceFileTooLarge);
            case Problem::cancelled: return ended (step, Outcome::cancelled, Cause::cancelled);
            case Problem::none:
            case Problem::failed:    break;
        }

        return ended (step, Outcome::transferFailed, readCause (device.lastReadFailure()));
    }

    /** Runs `job`; whatever ends it early becomes its status: an "ERROR: ..." text
        for a number too large in an answer or for memory that ran out. The device
        file (when opened) is closed by then. */
    template <typename Job>
    JobResult guarded (JobStep step, Job&& job)
    {
        try
        {
            return job();
        }
        catch (const std::out_of_range&)
        {
            return ended (step, Outcome::invalidAnswer, Cause::badAnswer);
        }
        catch (const std::bad_alloc&)
        {
            return ended (step, Outcome::outOfMemory, Cause::outOfMemory);
        }
    }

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

    /** The names a device step's status may name. */
    StatusDetails deviceDetails (const protocol::DeviceFileClient& device, const std::string& deviceFile, Stage stage)
    {
        StatusDetails details;
        details.stage = stage;
        details.deviceFile = deviceFile;

        if (! serial::text::wideToUtf8 (device.portName(), details.portName))
            details.portName.clear();   // "this port"

        return details;
    }

    /** The failure of a write of `size` bytes to `deviceFile`, after the device
        opened it for writing: the file is emptied by then, and holds at most
        what came before the cut, so the status says so, and how far it got
        (the bytes that left the computer). A cancel keeps its own text. */
    JobResult writeFailure (const protocol::DeviceFileClient& device, JobStep step, const std::string& deviceFile, uint64_t size)
    {
        if (device.lastTransferProblem() != Problem::failed)
            return transferFailure (device, step);

        const auto sent = std::min (device.lastWriteSent(), size);

        auto details = deviceDetails (device, deviceFile, Stage::writing);
        details.percent = size == 0 ? uint64_t { 0 } : sent * 100 / size;

        return ended (step, Outcome::transferFailed, writeCause (device.lastWriteFailure()), details);
    }

    /** Opens the device file and arms the guard that closes it, then runs `transfer`. */
    template <typename Transfer>
    JobResult withDeviceFile (protocol::DeviceFileClient& device, const std::string& deviceFile, OpenMode mode,
                              JobStep step, Transfer&& transfer)
    {
        const auto handle = device.openFile (deviceFile, mode);

        if (handle < 1)
        {
            auto details = deviceDetails (device, deviceFile, Stage::opening);
            details.handle = handle;
            return ended (step, Outcome::openFailed, openCause (device.lastOpenAnswer()), details);
        }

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

    // The step does not matter: the text is the same for every job.
    return ended (JobStep::readList, Outcome::invalidInput, Cause::invalidFileName);
}

//==============================================================================
JobResult readPhoneList (protocol::DeviceFileClient& device, const std::string& deviceFile, const JobMonitor& monitor)
{
    if (auto refused = checkDeviceFileName (deviceFile))
        return *refused;

    Watch watch (device, monitor);

    auto read = guarded (JobStep::readList, [&]
    {
        return withDeviceFile (device, deviceFile, OpenMode::reading, JobStep::readList, [&] (int handle)
        {
            std::string bytes;

            if (! device.readFile (handle, Content::text, bytes))
                return transferFailure (device, JobStep::readList);

            return succeeded (JobStep::readList, std::move (bytes));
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

    auto job = guarded (JobStep::writeList, [&]
    {
        const auto written = withDeviceFile (device, deviceFile, OpenMode::writing, JobStep::writeList, [&] (int handle)
        {
            if (! device.writeFile (handle, Content::text, bytes))
                return writeFailure (device, JobStep::writeList, deviceFile, bytes.size());

            return succeeded (JobStep::writeList);
        });

        if (! written.succeeded())
            return written;

        // A device that said OK may still hold something else (a flash page
        // that did not take): the list counts as written only when the device
        // gives back exactly these bytes. The check is short and not shown as
        // progress of its own, and the list has moved once by then.
        watch.unwatched();

        return withDeviceFile (device, deviceFile, OpenMode::reading, JobStep::checkList, [&] (int handle)
        {
            std::string stored;

            if (! device.readFile (handle, Content::text, stored))
                return transferFailure (device, JobStep::checkList);

            if (stored != bytes)
                return ended (JobStep::checkList, Outcome::verifyFailed, Cause::otherBytes);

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

    auto job = guarded (JobStep::writeGong, [&]
    {
        // The local file is read before the device file is opened: opening a
        // device file for writing empties it, and a gong the device already
        // has must not be lost to a local file that cannot be read.
        const auto gong = loadLocalFile (localPath, LocalFileKind::gong);

        if (! gong.succeeded())
            return gong;

        size = static_cast<uint64_t> (gong.data.size());
        const auto checked = check == GongCheck::readBack;

        const auto written = withDeviceFile (device, gongDeviceFile (slot), OpenMode::writing, JobStep::writeGong, [&] (int handle)
        {
            if (! device.writeFile (handle, Content::binary, gong.data))
                return writeFailure (device, JobStep::writeGong, gongDeviceFile (slot), size);

            return succeeded (JobStep::writeGong);
        });

        if (! written.succeeded() || ! checked)
            return written;

        // A unit whose flash did not take the sound still says OK: only its
        // bytes read back tell. The read-back is a phase of its own, with its
        // progress over the file's size again.
        watch.enter (Phase::checking);

        return withDeviceFile (device, gongDeviceFile (slot), OpenMode::reading, JobStep::checkGong, [&] (int handle)
        {
            std::string stored;

            if (! device.readFile (handle, Content::binary, stored))
                return transferFailure (device, JobStep::checkGong);

            if (stored != gong.data)
                return ended (JobStep::checkGong, Outcome::verifyFailed, Cause::otherBytes);

            return succeeded (JobStep::checkGong);
        });
    });

    return watch.counted (std::move (job), size);
}

JobResult readGong (protocol::DeviceFileClient& device, GongSlot slot, const JobMonitor& monitor)
{
    Watch watch (device, monitor);

    auto read = guarded (JobStep::readGong, [&]
    {
        return withDeviceFile (device, gongDeviceFile (slot), OpenMode::reading, JobStep::readGong, [&] (int handle)
        {
            std::string gong;

            if (! device.readFile (handle, Content::binary, gong))
                return transferFailure (device, JobStep::readGong);

            if (gong.empty())
                return ended (JobStep::readGong, Outcome::emptyFile, Cause::deviceEmpty);

            return succeeded (JobStep::readGong, std::move (gong));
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
JobResult portFailed (const serial::OpenError& error)
{
    StatusDetails details;
    details.stage = Stage::openingPort;
    details.portText = serial::describeOpenError (error);

    // Every job's port failure reads the same: the step plays no part in it.
    auto failed = ended (JobStep::readList, Outcome::portFailed, portCause (error.reason), details);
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
