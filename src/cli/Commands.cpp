#include "Commands.h"

#include "Arguments.h"
#include "CommandRuns.h"
#include "CommandTable.h"
#include "Destinations.h"
#include <jobs/DeviceRuns.h>
#include "FleetProgress.h"
#include "Help.h"
#include "History.h"
#include "JsonOutput.h"
#include "PersonLines.h"
#include "Platform.h"
#include "PortSelection.h"
#include "Progress.h"
#include "ReportCommand.h"
#include "UnitCommands.h"

#include <serial/TextConversion.h>
#include <audio/Mp3Check.h>
#include <jobs/GongFromFile.h>
#include <jobs/DeviceJobs.h>
#include <jobs/JobKind.h>
#include <jobs/JobLog.h>
#include <jobs/JobStatus.h>
#include <jobs/LocalFiles.h>
#include <jobs/PhoneListText.h>
#include <jobs/VisibleText.h>
#include <protocol/TransferLimits.h>
#include <serial/PortDiscovery.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

namespace vx40::cli
{

#ifndef VX40CTL_VERSION
 #error "VX40CTL_VERSION (the project's version) comes from CMake"
#endif

namespace
{
    /** Lists (a couple of KB at most, usually) get a progress bar only when larger. */
    constexpr uint64_t listProgressMinimumBytes = 2048;

    const char* const listOutputFailedStatus = "ERROR: couldn't write the phone list to standard output";
    const char* const gongOutputFailedStatus = "ERROR: couldn't write the gong to standard output";

    //==========================================================================
    // Ctrl+C (or a SIGTERM from a script's time limit) during a transfer asks
    // the job to stop at once: sending stops, and the job still closes the
    // device file and the port (a device takes the close only after its own
    // data time-out). It is said at once, by the handler. A second one ends
    // the program at once, saying what that leaves on the device.
    std::atomic<bool> stopRequested { false };
    static_assert (std::atomic<bool>::is_always_lock_free, "set from a signal handler");

    // Set once the first notice is out: the progress lines of several devices
    // then take themselves away from above it (FleetProgress::takeStopNotice).
    std::atomic<bool> noticeWritten { false };

    // Made before the job starts: a handler may only hand finished bytes on.
    std::string firstStopNotice, secondStopNotice;

    void requestStop (int signalNumber)
    {
        if (stopRequested.exchange (true))
        {
            platform::writeFromSignalHandler (secondStopNotice.data(), secondStopNotice.size());
            platform::exitFromSignalHandler (128 + signalNumber);
        }

        platform::writeFromSignalHandler (firstStopNotice.data(), firstStopNotice.size());
        noticeWritten = true;

        // Windows takes a handler back after each signal: the second one needs it too.
        std::signal (signalNumber, requestStop);
    }

    class StopOnSignals
    {
    public:
        /** `writes`: the job writes `deviceFile`, which a stop leaves
            incomplete. `severalLines`: the progress is FleetProgress's,
            whose lines are whole: the notice goes below them, and they take
            themselves away from above it. */
        StopOnSignals (const std::string& deviceFile, bool writes, bool severalLines)
        {
            // One device's bar is the line the cursor is on: on a terminal that
            // takes cursor moves the notice takes its place (carriage return,
            // erase line), so no bar is left above it; on another terminal the
            // notice starts a line of its own below the bar. Elsewhere each
            // message is a line of its own anyway.
            const auto terminal = platform::standardErrorIsTerminal() && ! severalLines;
            const std::string lineStart = ! terminal ? ""
                                        : platform::standardErrorTakesCursorMoves() ? "\r\x1b[2K" : "\n";

            firstStopNotice = lineStart + jobs::visibleLines ({ writes ? std::string ("Stopping: the device takes up to 3 s to finish the file")
                                                                       : "Stopping: closing " + deviceFile + " on the device" });
            secondStopNotice = jobs::visibleLines ({ "vx40ctl: stopped at once: " + deviceFile + " on the device may stay open until "
                                                     "the device times it out"
                                                     + (writes ? ", and stays incomplete until it is written again whole" : "") });

            previousInterrupt = std::signal (SIGINT, requestStop);
            previousTerminate = std::signal (SIGTERM, requestStop);
        }

        ~StopOnSignals()
        {
            std::signal (SIGINT, previousInterrupt == SIG_ERR ? SIG_DFL : previousInterrupt);
            std::signal (SIGTERM, previousTerminate == SIG_ERR ? SIG_DFL : previousTerminate);
        }

    private:
        using Handler = void (*) (int);
        Handler previousInterrupt = SIG_DFL, previousTerminate = SIG_DFL;
    };

    //==========================================================================
    int finish (const std::string& status, int exitStatus)
    {
        tell (stderr, status);
        return exitStatus;
    }

    int finish (const jobs::JobResult& job)
    {
        if (job.succeeded())
            return finish (job.status, exitSucceeded);

        // Only a device file name the command cannot carry: --file was wrong.
        return finish (job.status, job.outcome == jobs::Outcome::invalidInput ? exitWrongUsage : exitFailed);
    }

    int wrongUsage (const std::string& message, Command command)
    {
        auto lines = linesOf ("vx40ctl: " + message);
        lines.push_back (std::string ("Try 'vx40ctl") + (command == Command::none ? "" : " ") + commandName (command) + " --help'.");
        tellLines (stderr, lines);
        return exitWrongUsage;
    }

    /** The jobs take absolute UTF-8 paths; what the user typed is taken from here. */
    std::string absolutePath (const std::string& utf8)
    {
        std::error_code error;
        const auto absolute = std::filesystem::absolute (std::filesystem::u8path (utf8), error);
        return error ? utf8 : absolute.u8string();
    }

    std::string workingDirectory()
    {
        std::error_code error;
        const auto current = std::filesystem::current_path (error);
        return error ? std::string() : current.u8string();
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

            if (bytes.size() > protocol::maxTransferBytes)
                return StandardInput::tooLarge;

            if (n < sizeof (buffer))
                return std::ferror (stdin) ? StandardInput::failed : StandardInput::ok;
        }
    }

    jobs::GongSlot slotOf (const Arguments& a)
    {
        return a.second ? jobs::GongSlot::second : jobs::GongSlot::first;
    }

    std::string deviceFileOf (const Arguments& a)
    {
        if (a.command == Command::writeGong || a.command == Command::saveGong)
            return jobs::gongDeviceFile (slotOf (a));

        return a.deviceFile.value_or (jobs::defaultPhoneListFile);
    }

    //==========================================================================
    /** One device: the progress bar of a person's terminal, as vx40ctl always
        had it; the outcome is printed once the command has done its part. */
    class OneDeviceProgress : public jobs::RunReport
    {
    public:
        OneDeviceProgress (uint64_t minimumBytes, const std::string& deviceFile, const char* verb)
            : bar (stderr, platform::standardErrorIsTerminal(), minimumBytes, deviceFile, verb)
        {
        }

        void progress (std::size_t, uint64_t done, uint64_t expected) override   { bar.update (done, expected); }
        void ended (std::size_t, const jobs::DeviceRun& run) override                   { bar.finish (run.result.succeeded()); }
        void phase (std::size_t, jobs::Phase phase) override                 { bar.phase (phase); }

    private:
        TransferProgress bar;
    };

    /** Every run that ends goes into the job log as well, at once: a run that a
        second Ctrl+C cuts short must not lose the devices done before. */
    class LoggedRuns : public jobs::RunReport
    {
    public:
        LoggedRuns (jobs::RunReport& shown, jobs::JobKind jobKind, const std::string& deviceFile, std::vector<std::string> localFiles)
            : inner (shown), kind (jobKind), file (deviceFile), locals (std::move (localFiles))
        {
        }

        void progress (std::size_t device, uint64_t done, uint64_t expected) override
        {
            inner.progress (device, done, expected);
        }

        void phase (std::size_t device, jobs::Phase phase) override
        {
            inner.phase (device, phase);
        }

        void ended (std::size_t device, const jobs::DeviceRun& run) override
        {
            auto record = jobs::jobRecord (kind, run.target.identity, run.target.displayName,
                                           file, run.outputFile.empty() ? locals[device] : run.outputFile);
            jobs::recordResult (record, run.result, run.seconds);

            // An unwritable log never fails a job.
            log.append (record);

            inner.ended (device, run);
        }

    private:
        jobs::RunReport& inner;
        const jobs::JobKind kind;
        const std::string file;
        std::vector<std::string> locals;
        jobs::JobLog log;
    };

    //==========================================================================
    /** A run refused before any device was asked. */
    struct Refusal
    {
        jobs::JobResult result;    // the outcome and status each device's JSON object tells
        int exitStatus = exitFailed;
        bool wrongUsage = false;       // told as wrong usage, with the pointer to --help
    };

    Refusal usageRefusal (std::string message)
    {
        // The argument checker's own words: no job's status to make them from.
        jobs::JobResult refused { jobs::Outcome::invalidInput, std::move (message), {} };
        refused.cause = jobs::Cause::wrongUsage;
        return { std::move (refused), exitWrongUsage, true };
    }

    Refusal jobRefusal (jobs::JobResult result)
    {
        // Only a device file name the command cannot carry: --file was wrong.
        const auto exitStatus = result.outcome == jobs::Outcome::invalidInput ? exitWrongUsage : exitFailed;
        return { std::move (result), exitStatus, false };
    }

    /** A file refused for what it holds, with how vx40ctl writes it anyway. */
    jobs::JobResult withForceHint (jobs::JobResult refused)
    {
        if (jobs::refusedForItsContent (refused.cause))
            refused.status += "; --force writes it anyway";

        return refused;
    }

    /** A refusal of `step` for `cause`, its status made from them. */
    Refusal failedRefusal (jobs::Outcome outcome, jobs::JobStep step, jobs::Cause cause, const jobs::StatusDetails& details = {})
    {
        jobs::JobResult refused { outcome, jobs::statusText (step, cause, details), {} };
        refused.cause = cause;
        return { withForceHint (std::move (refused)), exitFailed, false };
    }

    /** Ends a refused run: its text on standard error and, with --json, the
        refusal as each selected device's outcome on standard output, so that a
        script reading the objects learns of every device. */
    int refuse (const Arguments& a, const std::vector<jobs::Target>& targets, const Refusal& refusal)
    {
        if (a.json)
        {
            for (const auto& target : targets)
            {
                jobs::DeviceRun run;
                run.target = target;
                run.result = refusal.result;
                writeAll (stdout, runJson (run, a.command, deviceFileOf (a)));
            }
        }

        if (refusal.wrongUsage)
            return wrongUsage (refusal.result.status, a.command);

        return finish (refusal.result.status, refusal.exitStatus);
    }

    /** Where the files of a read go (see Destinations.h), with the folder made
        and every file's place checked before any device is asked: a place a
        file cannot go is found out first. */
    std::optional<Refusal> prepareDestinations (const Arguments& a, const std::vector<jobs::Target>& targets,
                                                jobs::LocalFileKind kind, DestinationPlan& plan)
    {
        DestinationRequest request;
        request.command = a.command;
        request.destination = a.command == Command::saveGong && a.file.has_value() ? a.file : a.output;
        request.json = a.json;
        request.workingDirectory = workingDirectory();

        for (const auto& target : targets)
            request.deviceFileNames.push_back (perDeviceFileName (target, deviceFileOf (a)));

        plan = planDestinations (request, FileSystemView());

        if (plan.kind == DestinationPlan::Kind::wrongUsage)
            return usageRefusal (plan.refusal);

        if (plan.makeFolder)
        {
            std::error_code error;   // a folder that cannot be made fails the check below
            std::filesystem::create_directories (std::filesystem::u8path (plan.folder), error);
        }

        // The refusal names the file or the folder that cannot take it.
        for (const auto& path : plan.paths)
            if (auto refused = jobs::checkSaveDestination (path, kind))
                return Refusal { std::move (*refused), exitFailed, false };

        return std::nullopt;
    }

    std::optional<Refusal> loadList (const Arguments& a, std::string& bytes)
    {
        if (*a.file == "-")
        {
            switch (readStandardInput (bytes))
            {
                case StandardInput::ok:       return std::nullopt;
                case StandardInput::tooLarge:
                    return failedRefusal (jobs::Outcome::tooLarge, jobs::JobStep::readListFile, jobs::Cause::tooLarge);
                case StandardInput::failed:
                    return failedRefusal (jobs::Outcome::localFileFailed, jobs::JobStep::readListFile, jobs::Cause::localUnreadable);
            }
        }

        auto loaded = jobs::loadLocalFile (absolutePath (*a.file), jobs::LocalFileKind::phoneList);

        if (! loaded.succeeded())
            return jobRefusal (std::move (loaded));

        bytes = std::move (loaded.data);
        return std::nullopt;
    }

    /** Reads FILE once into `bytes`, what every device is then given, and says
        what the MP3 check has against writing it as a gong, if anything. */
    std::optional<Refusal> checkGongFile (const Arguments& a, const std::string& localPath, std::string& bytes)
    {
        // What the window asks about is refused here unless --force says so: a
        // script cannot answer a question.
        auto local = jobs::loadGongFile (localPath, a.force ? jobs::GongFileCheck::none : jobs::GongFileCheck::mp3);

        // A file that is no MP3 fails the run; one that could not be read is jobRefusal's.
        if (jobs::refusedForItsContent (local.cause))
            return Refusal { withForceHint (std::move (local)), exitFailed, false };

        if (! local.succeeded())
            return jobRefusal (std::move (local));

        bytes = std::move (local.data);
        return std::nullopt;
    }

    //==========================================================================
    /** gong-info's lines: whether FILE decodes (or why not), its duration and
        format when it does, and its size. */
    std::string gongInfoText (const audio::Mp3Facts& facts)
    {
        if (! facts.decodes)
            return "decodes:  no (" + facts.problem + ")\nbytes:    " + std::to_string (facts.bytes) + "\n";

        char duration[32];
        std::snprintf (duration, sizeof duration, "%.1f s", facts.seconds);

        return "decodes:  yes\nduration: " + std::string (duration)
             + "\nformat:   " + audio::mp3FormatLine (facts)
             + "\nbytes:    " + std::to_string (facts.bytes) + "\n";
    }

    /** gong-info: what the MP3 check finds in FILE, on standard output; exit 1
        when it does not decode. */
    int gongInfo (const Arguments& a)
    {
        const auto path = absolutePath (*a.file);
        const auto local = jobs::loadLocalFile (path, jobs::LocalFileKind::gong);

        if (! local.succeeded())
            return finish (local);

        const auto facts = audio::checkMp3Bytes (local.data);

        if (! writeAll (stdout, a.json ? gongInfoJson (facts, path) : gongInfoText (facts)))
            return exitFailed;

        return facts.decodes ? exitSucceeded : exitFailed;
    }

    //==========================================================================
    /** What a device command does on each target, and how its run is shown:
        made by the command's run function, run by runOnTargets. The work
        refers to the plan's bytes and destinations, so a plan stays where it
        was made. */
    struct DevicePlan
    {
        DevicePlan (const Arguments& a, jobs::JobKind jobKind) : kind (jobKind), deviceFile (deviceFileOf (a)) {}
        DevicePlan (const DevicePlan&) = delete;
        DevicePlan& operator= (const DevicePlan&) = delete;

        const jobs::JobKind kind;
        const std::string deviceFile;
        DestinationPlan reads;            // a read: where each device's file goes
        jobs::DeviceBytes bytes { {} };   // a write: read and checked once, every device is given these
        std::string localPath;            // a write: the file it came from
        jobs::DeviceWork work;
        uint64_t minimumBytes = 0;        // the least a transfer moves before its bar is shown
        const char* verb = "written to";
        const char* outputFailedStatus = listOutputFailedStatus;

        bool toStandardOutput() const   { return reads.kind == DestinationPlan::Kind::standardOutput; }
    };

    /** Runs the plan's work on every target and tells how each ended. */
    int runOnTargets (const Arguments& a, const std::vector<jobs::Target>& targets, const DevicePlan& plan)
    {
        const auto several = targets.size() > 1;

        std::unique_ptr<jobs::RunReport> shown;
        if (several)
        {
            auto lines = std::make_unique<FleetProgress> (stderr, platform::standardErrorTakesCursorMoves(), targets);
            lines->takeStopNotice (noticeWritten);
            shown = std::move (lines);
        }
        else
        {
            shown = std::make_unique<OneDeviceProgress> (plan.minimumBytes, plan.deviceFile, plan.verb);
        }

        std::vector<std::string> localFiles (targets.size(), plan.localPath);
        LoggedRuns logged (*shown, plan.kind, plan.deviceFile, localFiles);

        StopOnSignals stopOnSignals (plan.deviceFile, jobs::writesDevice (plan.kind), several);

        const auto runs = jobs::runOnDevices (targets, plan.work, logged, stopRequested);

        if (a.json)
            for (const auto& run : runs)
                writeAll (stdout, runJson (run, a.command, plan.deviceFile));

        if (several)
        {
            const auto allSucceeded = std::all_of (runs.begin(), runs.end(), [] (const jobs::DeviceRun& r) { return r.result.succeeded(); });
            finish (fleetSummary (runs), exitSucceeded);
            return allSucceeded ? exitSucceeded : exitFailed;
        }

        // One device: its outcome alone, as the window's status line shows it.
        const auto& job = runs.front().result;

        if (job.succeeded() && plan.toStandardOutput() && ! writeAll (stdout, job.data))
            return finish (plan.outputFailedStatus, exitFailed);

        return finish (job);
    }
}

const std::atomic<bool>& stopNoticeWritten()
{
    return noticeWritten;
}

int runReadList (const Arguments& a, const Targets& targets)
{
    DevicePlan plan (a, jobs::JobKind::readList);

    if (auto refused = prepareDestinations (a, targets, jobs::LocalFileKind::phoneList, plan.reads))
        return refuse (a, targets, *refused);

    plan.minimumBytes = listProgressMinimumBytes;
    plan.verb = "read from";
    plan.work = [&plan] (std::size_t device, const jobs::Target& target, const jobs::JobMonitor& monitor, jobs::DeviceRun& run)
    {
        auto job = jobs::readPhoneList (target.portName, plan.deviceFile, monitor);

        if (! job.succeeded() || plan.toStandardOutput())
            return job;

        const auto& path = plan.reads.paths.at (device);
        // The list's bytes go into the save and come back, never copied:
        // a list may be as large as a gong (64 MiB).
        jobs::DeviceBytes bytes { std::move (job.data) };
        auto saved = jobs::saveLocalFile (jobs::LocalPath { path }, bytes, jobs::LocalFileKind::phoneList);
        job.data = std::move (bytes.bytes);
        run.outputFile = path;

        if (saved.succeeded())
            return job;

        // The list came whole from the device, though it could not be saved.
        saved.fileBytes = job.fileBytes;
        return saved;
    };

    return runOnTargets (a, targets, plan);
}

int runWriteList (const Arguments& a, const Targets& targets)
{
    DevicePlan plan (a, jobs::JobKind::writeList);

    if (auto refused = loadList (a, plan.bytes.bytes))
        return refuse (a, targets, *refused);

    // A list of nothing but comments would empty the device's list.
    if (! a.force && jobs::isEmptyPhoneList (plan.bytes.bytes))
        return refuse (a, targets, failedRefusal (jobs::Outcome::emptyFile, jobs::JobStep::writeList, jobs::Cause::localEmpty));

    plan.minimumBytes = listProgressMinimumBytes;
    plan.localPath = *a.file == "-" ? "-" : absolutePath (*a.file);
    plan.work = [&plan] (std::size_t, const jobs::Target& target, const jobs::JobMonitor& monitor, jobs::DeviceRun&)
    {
        return jobs::writePhoneList (target.portName, plan.deviceFile, plan.bytes, monitor);
    };

    return runOnTargets (a, targets, plan);
}

int runWriteGong (const Arguments& a, const Targets& targets)
{
    DevicePlan plan (a, jobs::JobKind::writeGong);
    plan.localPath = absolutePath (*a.file);

    if (auto refused = checkGongFile (a, plan.localPath, plan.bytes.bytes))
        return refuse (a, targets, *refused);

    const auto slot = slotOf (a);
    const auto check = a.verify ? jobs::GongCheck::readBack : jobs::GongCheck::none;
    plan.work = [&plan, slot, check] (std::size_t, const jobs::Target& target, const jobs::JobMonitor& monitor, jobs::DeviceRun&)
    {
        return jobs::writeGong (target.portName, slot, plan.bytes, monitor, check);
    };

    return runOnTargets (a, targets, plan);
}

int runSaveGong (const Arguments& a, const Targets& targets)
{
    DevicePlan plan (a, jobs::JobKind::saveGong);

    if (auto refused = prepareDestinations (a, targets, jobs::LocalFileKind::gong, plan.reads))
        return refuse (a, targets, *refused);

    plan.verb = "read from";
    plan.outputFailedStatus = gongOutputFailedStatus;

    const auto slot = slotOf (a);
    plan.work = [&plan, slot] (std::size_t device, const jobs::Target& target, const jobs::JobMonitor& monitor, jobs::DeviceRun& run)
    {
        if (plan.toStandardOutput())
            return jobs::readGong (target.portName, slot, monitor);

        const auto& path = plan.reads.paths.at (device);
        auto job = jobs::saveGong (target.portName, slot, path, monitor);

        if (job.succeeded())
            run.outputFile = path;

        return job;
    };

    return runOnTargets (a, targets, plan);
}


int runPorts (const Arguments& a, const Targets&)
{
    const auto ports = serial::listPortInfos();

    if (! a.json)
        return writeAll (stdout, portTable (ports)) ? exitSucceeded : exitFailed;

    std::string lines;
    for (const auto& [port, picked] : shownPortsWithPick (ports))
        lines += portJson (port, picked);

    return writeAll (stdout, lines) ? exitSucceeded : exitFailed;
}

int runGongInfo (const Arguments& a, const Targets&)
{
    return gongInfo (a);
}

int runHistory (const Arguments& a, const Targets&)
{
    return printHistory (stdout, a.historyCount.value_or (defaultHistoryCount), a.json);
}

int runIdentify (const Arguments& a, const Targets& targets)
{
    return identify (a, targets);
}

int runUnitShow (const Arguments& a, const Targets&)
{
    return unitShow (a);
}

// A stop leaves the file being written incomplete; the next ones are not begun.
int runUnitSave (const Arguments& a, const Targets& targets)
{
    StopOnSignals stopOnSignals ("the unit's file", false, true);
    return unitSave (a, targets, stopRequested);
}

int runReport (const Arguments& a, const Targets&)
{
    return report (a);
}

int runUnitMake (const Arguments& a, const Targets&)
{
    return unitMake (a);
}

int runUnitCheck (const Arguments& a, const Targets& targets)
{
    StopOnSignals stopOnSignals ("the unit's file", false, true);   // a check only reads
    return unitCheck (a, targets, stopRequested);
}

int runUnitApply (const Arguments& a, const Targets& targets)
{
    StopOnSignals stopOnSignals ("the unit's file", ! a.dryRun, true);
    return unitApply (a, targets, stopRequested);
}

//==============================================================================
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

    const auto* command = findCommand (a.command);

    if (command->runs == Runs::alone)
        return command->run (a, {});

    const auto ports = serial::listPortInfos();
    const auto selection = selectTargets (a.ports, a.all, ports);

    // --file was wrong: exit 2, with the job's own text. Its JSON goes to the
    // devices chosen, when they could be told.
    if (auto refused = jobs::checkDeviceFileName (deviceFileOf (a)))
        return refuse (a, selection.problem.empty() ? selection.targets : std::vector<jobs::Target>(), jobRefusal (*refused));

    if (! selection.problem.empty())
    {
        tellLines (stderr, linesOf ("vx40ctl: " + selection.problem));
        return exitWrongUsage;
    }

    return command->run (a, selection.targets);
}

} // namespace vx40::cli
