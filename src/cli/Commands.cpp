#include "Commands.h"

#include "Arguments.h"
#include "Help.h"
#include "History.h"
#include "Platform.h"
#include "PortSelection.h"
#include "Progress.h"

#include <audio/Mp3Probe.h>
#include <jobs/DeviceJobs.h>
#include <jobs/LocalFiles.h>
#include <protocol/TransferLimits.h>
#include <serial/PortDiscovery.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>

#ifndef VX40CTL_VERSION
 #error "VX40CTL_VERSION (the project's version) comes from CMake"
#endif

namespace vx40ctl
{

namespace
{
    /** Lists (a couple of KB at most, usually) get a progress bar only when larger. */
    constexpr uint64_t listProgressMinimumBytes = 2048;

    const char* const listReadFailedStatus = "ERROR: couldn't read phone list file";
    const char* const listTooLargeStatus = "ERROR: phone list file is larger than 64 MiB";
    const char* const listOutputFailedStatus = "ERROR: couldn't write the phone list to standard output";

    //==========================================================================
    // Ctrl+C (or a SIGTERM from a script's time limit) during a transfer asks
    // the job to stop at its next chunk, so that it still closes the device file
    // and the port. A second one ends the program at once.
    std::atomic<bool> stopRequested { false };
    static_assert (std::atomic<bool>::is_always_lock_free, "set from a signal handler");

    void requestStop (int signalNumber)
    {
        stopRequested = true;
        std::signal (signalNumber, SIG_DFL);
    }

    class StopOnSignals
    {
    public:
        StopOnSignals()
            : previousInterrupt (std::signal (SIGINT, requestStop)),
              previousTerminate (std::signal (SIGTERM, requestStop))
        {
        }

        ~StopOnSignals()
        {
            std::signal (SIGINT, previousInterrupt == SIG_ERR ? SIG_DFL : previousInterrupt);
            std::signal (SIGTERM, previousTerminate == SIG_ERR ? SIG_DFL : previousTerminate);
        }

    private:
        using Handler = void (*) (int);
        Handler previousInterrupt, previousTerminate;
    };

    //==========================================================================
    int finish (const std::string& status, int exitStatus)
    {
        std::fprintf (stderr, "%s\n", status.c_str());
        std::fflush (stderr);
        return exitStatus;
    }

    int finish (const vx40jobs::JobResult& job)
    {
        if (job.succeeded())
            return finish (job.status, exitSucceeded);

        // Only a device file name the command cannot carry: --file was wrong.
        return finish (job.status, job.outcome == vx40jobs::Outcome::invalidInput ? exitWrongUsage : exitFailed);
    }

    int wrongUsage (const std::string& message, Command command)
    {
        std::fprintf (stderr, "vx40ctl: %s\nTry 'vx40ctl%s%s --help'.\n", message.c_str(),
                      command == Command::none ? "" : " ", commandName (command));
        return exitWrongUsage;
    }

    /** The jobs take absolute UTF-8 paths; what the user typed is taken from here. */
    std::string absolutePath (const std::string& utf8)
    {
        std::error_code error;
        const auto absolute = std::filesystem::absolute (std::filesystem::u8path (utf8), error);
        return error ? utf8 : absolute.u8string();
    }

    bool writeAll (std::FILE* stream, const std::string& bytes)
    {
        return std::fwrite (bytes.data(), 1, bytes.size(), stream) == bytes.size() && std::fflush (stream) == 0;
    }

    enum class StandardInput { ok, tooLarge, failed };

    StandardInput readStandardInput (std::string& bytes)
    {
        char buffer[65536];

        for (;;)
        {
            const auto n = std::fread (buffer, 1, sizeof (buffer), stdin);
            bytes.append (buffer, n);

            if (bytes.size() > maxTransferBytes)
                return StandardInput::tooLarge;

            if (n < sizeof (buffer))
                return std::ferror (stdin) ? StandardInput::failed : StandardInput::ok;
        }
    }

    vx40jobs::JobMonitor monitorFor (TransferProgress& progress)
    {
        vx40jobs::JobMonitor monitor;
        monitor.onProgress = [&progress] (uint64_t done, uint64_t expected) { progress.update (done, expected); };
        monitor.cancelRequested = &stopRequested;
        return monitor;
    }

    vx40jobs::GongSlot slotOf (const Arguments& a)
    {
        return a.second ? vx40jobs::GongSlot::second : vx40jobs::GongSlot::first;
    }

    //==========================================================================
    int readList (const Arguments& a, const std::wstring& port, const std::string& deviceFile)
    {
        const bool toStandardOutput = ! a.output.has_value() || *a.output == "-";
        const auto outputPath = toStandardOutput ? std::string() : absolutePath (*a.output);

        // A place the list cannot go is found out before the device is asked.
        if (! toStandardOutput)
            if (auto refused = vx40jobs::checkSaveDestination (outputPath, vx40jobs::LocalFileKind::phoneList))
                return finish (*refused);

        TransferProgress progress (stderr, platform::standardErrorIsTerminal(), listProgressMinimumBytes,
                                   deviceFile, "read from");
        StopOnSignals stopOnSignals;
        const auto job = vx40jobs::readPhoneList (port, deviceFile, monitorFor (progress));
        progress.finish (job.succeeded());

        if (! job.succeeded())
            return finish (job);

        if (toStandardOutput)
        {
            if (! writeAll (stdout, job.data))
                return finish (listOutputFailedStatus, exitFailed);
        }
        else
        {
            const auto saved = vx40jobs::saveLocalFile (outputPath, job.data, vx40jobs::LocalFileKind::phoneList);

            if (! saved.succeeded())
                return finish (saved);
        }

        return finish (job);
    }

    int writeList (const Arguments& a, const std::wstring& port, const std::string& deviceFile)
    {
        std::string bytes;

        if (*a.file == "-")
        {
            switch (readStandardInput (bytes))
            {
                case StandardInput::ok:       break;
                case StandardInput::tooLarge: return finish (listTooLargeStatus, exitFailed);
                case StandardInput::failed:   return finish (listReadFailedStatus, exitFailed);
            }
        }
        else
        {
            auto loaded = vx40jobs::loadLocalFile (absolutePath (*a.file), vx40jobs::LocalFileKind::phoneList);

            if (! loaded.succeeded())
                return finish (loaded);

            bytes = std::move (loaded.data);
        }

        TransferProgress progress (stderr, platform::standardErrorIsTerminal(), listProgressMinimumBytes,
                                   deviceFile, "written to");
        StopOnSignals stopOnSignals;
        const auto job = vx40jobs::writePhoneList (port, deviceFile, bytes, monitorFor (progress));
        progress.finish (job.succeeded());
        return finish (job);
    }

    int writeGong (const Arguments& a, const std::wstring& port)
    {
        // What the window asks about is refused here unless --force says so: a
        // script cannot answer a question, and a WAV or a text sent as the gong
        // leaves the door silent.
        const auto localPath = absolutePath (*a.file);
        const auto local = vx40jobs::loadLocalFile (localPath, vx40jobs::LocalFileKind::gong);

        if (! local.succeeded())
            return finish (local);

        if (const auto probe = probeMp3 (local.data.substr (0, 64 * 1024), local.data.size()); ! probe.looksLikeMp3 && ! a.force)
            return finish ("ERROR: gong file does not look like an MP3 file (" + probe.description
                           + "); --force writes it anyway", exitFailed);

        TransferProgress progress (stderr, platform::standardErrorIsTerminal(), 0,
                                   vx40jobs::gongDeviceFile (slotOf (a)), "written to");
        StopOnSignals stopOnSignals;
        const auto job = vx40jobs::writeGong (port, slotOf (a), localPath, monitorFor (progress));
        progress.finish (job.succeeded());
        return finish (job);
    }

    int saveGong (const Arguments& a, const std::wstring& port)
    {
        TransferProgress progress (stderr, platform::standardErrorIsTerminal(), 0,
                                   vx40jobs::gongDeviceFile (slotOf (a)), "read from");
        StopOnSignals stopOnSignals;
        const auto job = vx40jobs::saveGong (port, slotOf (a), absolutePath (*a.file), monitorFor (progress));
        progress.finish (job.succeeded());
        return finish (job);
    }
}

int run (const std::vector<std::string>& arguments)
{
    const auto parsed = parseArguments (arguments);

    if (const auto* error = std::get_if<UsageError> (&parsed))
        return wrongUsage (error->message, error->command);

    const auto& a = std::get<Arguments> (parsed);

    if (a.help)
        return writeAll (stdout, helpText (a.command)) ? exitSucceeded : exitFailed;

    if (a.version)
        return writeAll (stdout, VX40CTL_VERSION "\n") ? exitSucceeded : exitFailed;

    if (a.command == Command::history)
        return printHistory (stdout, a.historyCount.value_or (defaultHistoryCount));

    const auto ports = serialports::listPortInfos();

    if (a.command == Command::ports)
        return writeAll (stdout, portTable (ports)) ? exitSucceeded : exitFailed;

    const auto deviceFile = a.deviceFile.value_or (vx40jobs::defaultPhoneListFile);

    if (auto refused = vx40jobs::checkDeviceFileName (deviceFile))
        return finish (*refused);   // exit 2: --file was wrong

    const auto selection = selectPort (a.port, ports);

    if (! selection.problem.empty())
    {
        std::fprintf (stderr, "vx40ctl: %s", selection.problem.c_str());
        return exitWrongUsage;
    }

    switch (a.command)
    {
        case Command::readList:  return readList (a, selection.portName, deviceFile);
        case Command::writeList: return writeList (a, selection.portName, deviceFile);
        case Command::writeGong: return writeGong (a, selection.portName);
        case Command::saveGong:  return saveGong (a, selection.portName);
        case Command::ports:
        case Command::history:
        case Command::none:      break;
    }

    return exitWrongUsage;
}

} // namespace vx40ctl
