#include "DeviceTransfer.h"

#include <protocol/DeviceFileName.h>
#include <protocol/OnScopeExit.h>
#include <serial/TextConversion.h>

#include <algorithm>
#include <new>
#include <optional>

namespace vx40::jobs
{

namespace
{
    using Problem = protocol::DeviceFileClient::TransferProblem;
    using Content = protocol::DeviceFileClient::Content;
    using OpenMode = protocol::DeviceFileClient::OpenMode;

    JobResult ended (JobStep step, Outcome outcome, Cause cause, const StatusDetails& details = {}, std::string data = {})
    {
        return stepEnded (step, outcome, cause, details, std::move (data));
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
            case Failure::tooLong:   return Cause::answerTooLong;
            case Failure::tooSlow:   return Cause::tooSlow;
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
            case Failure::tooLong:     return Cause::answerTooLong;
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
            case Answer::tooLong:    return Cause::answerTooLong;
            case Answer::tooSlow:    return Cause::tooSlow;
            case Answer::badHandle:  return Cause::badAnswer;
            case Answer::opened:     break;
        }

        return Cause::unusableHandle;   // a handle below 1
    }

    /** A transfer of `step` that ended otherwise than on its line or by its
        device's answer: a cancel, or a count the device should not have sent. */
    std::optional<JobResult> stoppedTransfer (Problem problem, JobStep step)
    {
        switch (problem)
        {
            case Problem::tooLarge:      return ended (step, Outcome::tooLarge, Cause::deviceFileTooLarge);
            case Problem::invalidAnswer: return ended (step, Outcome::invalidAnswer, Cause::badAnswer);
            case Problem::cancelled:     return ended (step, Outcome::cancelled, Cause::cancelled);
            case Problem::none:
            case Problem::failed:    break;
        }

        return std::nullopt;
    }

    /** The failure of a read of `step`. */
    JobResult readFailure (const protocol::DeviceFileClient::ReadResult& read, JobStep step)
    {
        if (auto stopped = stoppedTransfer (read.problem, step))
            return std::move (*stopped);

        return ended (step, Outcome::transferFailed, readCause (read.failure));
    }

    /** Runs `job`; memory that ran out ends it early, with an "ERROR: ..." text
        as its status. The device file (when opened) is closed by then. */
    template <typename Job>
    JobResult guarded (JobStep step, Job&& job)
    {
        try
        {
            return job();
        }
        catch (const std::bad_alloc&)
        {
            return ended (step, Outcome::outOfMemory, Cause::outOfMemory);
        }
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
    JobResult writeFailure (const protocol::DeviceFileClient& device, const protocol::DeviceFileClient::WriteResult& write,
                            JobStep step, const std::string& deviceFile, uint64_t size)
    {
        if (auto stopped = stoppedTransfer (write.problem, step))
            return std::move (*stopped);

        const auto sent = std::min (write.sent, size);

        auto details = deviceDetails (device, deviceFile, Stage::writing);
        details.percent = size == 0 ? uint64_t { 0 } : sent * 100 / size;

        return ended (step, Outcome::transferFailed, writeCause (write.failure), details);
    }

    /** Opens the device file and arms the guard that closes it, then runs `transfer`. */
    template <typename Transfer>
    JobResult withDeviceFile (protocol::DeviceFileClient& device, const std::string& deviceFile, OpenMode mode,
                              JobStep step, Transfer&& transfer)
    {
        const auto open = device.openFile (deviceFile, mode);
        const auto handle = open.handle;

        // A number too large in the answer is a garbled answer, as a garbled count is.
        if (open.answer == protocol::DeviceFileClient::OpenAnswer::badHandle)
            return ended (step, Outcome::invalidAnswer, openCause (open.answer));

        if (handle < 1)
        {
            auto details = deviceDetails (device, deviceFile, Stage::opening);
            details.handle = handle;
            return ended (step, Outcome::openFailed, openCause (open.answer), details);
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


JobResult stepEnded (JobStep step, Outcome outcome, Cause cause, const StatusDetails& details, std::string data)
{
    JobResult job { outcome, statusText (step, cause, details), std::move (data) };
    job.cause = cause;
    job.made = { step, cause, details };
    return job;
}

DeviceFileTransfer gongTransfer (GongSlot slot, JobStep step)
{
    return { gongDeviceFile (slot), Content::binary, step, JobStep::checkGong };
}

DeviceFileTransfer listTransfer (const std::string& deviceFile, JobStep step)
{
    return { deviceFile, Content::text, step, JobStep::checkList };
}

JobResult writeDeviceFile (protocol::DeviceFileClient& device, const DeviceFileTransfer& transfer, const std::string& bytes,
                           ReadBack readBack, const JobMonitor& monitor, bool* wholeWritten)
{
    Watch watch (device, monitor);
    const auto size = static_cast<uint64_t> (bytes.size());

    if (wholeWritten != nullptr)
        *wholeWritten = false;

    auto job = guarded (transfer.step, [&]
    {
        const auto written = withDeviceFile (device, transfer.deviceFile, OpenMode::writing, transfer.step, [&] (int handle)
        {
            const auto write = device.writeFile (handle, transfer.content, bytes);

            if (! write.succeeded())
                return writeFailure (device, write, transfer.step, transfer.deviceFile, size);

            return succeeded (transfer.step);
        });

        if (! written.succeeded() || readBack == ReadBack::none)
            return written;

        if (wholeWritten != nullptr)
            *wholeWritten = true;

        // A device that said OK may still hold something else (a flash page
        // that did not take): only its bytes read back tell. A short check
        // (a list) is not shown as progress of its own, and the file has
        // moved once by then; a long one (a gong) is a phase of its own, its
        // progress over the file's size again.
        if (readBack == ReadBack::quiet)
            watch.unwatched();
        else
            watch.enter (Phase::checking);

        return withDeviceFile (device, transfer.deviceFile, OpenMode::reading, transfer.checkStep, [&] (int handle)
        {
            const auto stored = device.readFile (handle, transfer.content);

            if (! stored.succeeded())
                return readFailure (stored, transfer.checkStep);

            if (stored.bytes != bytes)
                return ended (transfer.checkStep, Outcome::verifyFailed, Cause::otherBytes);

            // A list's check keeps the write's own words; a gong's says it was checked.
            return readBack == ReadBack::quiet ? written : succeeded (transfer.checkStep);
        });
    });

    if (wholeWritten != nullptr && job.succeeded())
        *wholeWritten = true;

    return watch.counted (std::move (job), size);
}

JobResult readDeviceFile (protocol::DeviceFileClient& device, const DeviceFileTransfer& transfer, const JobMonitor& monitor)
{
    Watch watch (device, monitor);

    auto read = guarded (transfer.step, [&]
    {
        return withDeviceFile (device, transfer.deviceFile, OpenMode::reading, transfer.step, [&] (int handle)
        {
            auto file = device.readFile (handle, transfer.content);

            if (! file.succeeded())
                return readFailure (file, transfer.step);

            return succeeded (transfer.step, std::move (file.bytes));
        });
    });

    const auto size = static_cast<uint64_t> (read.data.size());
    return watch.counted (std::move (read), size);
}

} // namespace vx40::jobs
