#include "UnitCommands.h"

#include "Commands.h"
#include "FleetProgress.h"
#include "JsonOutput.h"
#include "PersonLines.h"
#include "Platform.h"

#include <jobs/DeviceRuns.h>
#include <jobs/JobLog.h>
#include <jobs/LocalFiles.h>
#include <serial/TextConversion.h>

#include <audio/Mp3Check.h>
#include <jobs/JsonWriter.h>
#include <jobs/ListDiff.h>
#include <jobs/UnitBundle.h>
#include <jobs/UnitCheck.h>
#include <jobs/UnitJobs.h>
#include <jobs/UnitMake.h>
#include <jobs/VisibleText.h>
#include <jobs/UnitRetries.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <filesystem>

namespace vx40::cli
{

#ifndef VX40CTL_VERSION
 #error "VX40CTL_VERSION (the project's version) comes from CMake"
#endif

namespace
{
    using jobs::JsonObject;

    bool writeOut (const std::string& text)
    {
        return std::fwrite (text.data(), 1, text.size(), stdout) == text.size() && std::fflush (stdout) == 0;
    }

    void tell (const std::string& line)
    {
        cli::tell (stderr, line);
    }

    /** A unit job's run as one JSON line: the run's usual members (runObject,
        written in one place) with `more`'s after them. */
    std::string runLineWith (const jobs::DeviceRun& run, Command command, const JsonObject& more)
    {
        return runObject (run, command, {}).addMembers (more).line();
    }

    std::string absolutePathOf (const std::string& utf8)
    {
        std::error_code error;
        const auto absolute = std::filesystem::absolute (std::filesystem::u8path (utf8), error);
        return error ? utf8 : absolute.u8string();
    }

    /** "  files: phone_numbers.txt written and checked, gong.mp3 incomplete on the unit, ..." and
        "  unit: maker Orvek, model VX40, firmware 1.0.0-sim, serialNumber SIM00001". */
    std::vector<std::string> unitDetailLines (const jobs::UnitResult& result)
    {
        std::string files;
        for (const auto& file : result.files)
            files += (files.empty() ? "" : ", ") + file.deviceFile + " " + jobs::fileFateWords (file.fate);

        std::string identity;
        for (const auto& field : protocol::identityFields())
            identity += (identity.empty() ? "" : ", ") + std::string (field.key) + " "
                      + (result.identity.*field.member).value_or ("unknown");

        std::vector<std::string> lines { "  files: " + files, "  unit: " + identity };

        if (result.tries > 1)
            lines.push_back ("  tries: " + std::to_string (result.tries));

        return lines;
    }

    /** What a unit job's run adds to the run's own JSON object. */
    JsonObject unitMembers (const jobs::UnitResult& result, const std::string& bundlePath, bool withUnitText)
    {
        JsonObject more;
        more.add ("unit", jobs::unitIdentityJson (result.identity))
            .add ("files", jobs::loggedFilesJson (jobs::loggedFiles (result.files, withUnitText)))
            .add ("bundle", bundlePath)
            .add ("tries", result.tries);

        if (! result.bundleSha256.empty())
            more.add ("bundleSha256", result.bundleSha256);
        return more;
    }

    /** The outcome of a unit's run that its bundle's refusal ended before
        the unit was asked: as a single write's refusal of the same file. */
    jobs::Outcome refusedBundleOutcome (jobs::BundleProblem problem)
    {
        // Everything else is what the bundle holds: no bundle to apply.
        if (problem == jobs::BundleProblem::unreadable)
            return jobs::Outcome::localFileFailed;

        if (problem == jobs::BundleProblem::tooLarge)
            return jobs::Outcome::tooLarge;

        return problem == jobs::BundleProblem::listWithoutNumber ? jobs::Outcome::emptyFile : jobs::Outcome::invalidInput;
    }

    /** The bundle at `path`, checked whole; nothing after saying why it is
        refused: on standard error, and with --json as one object for the
        bundle (unit show) or, for a run on units, one object per unit
        chosen, as every refused run tells each of its devices. `force`
        lets through what vx40ctl's --force does: a gong that fails the MP3
        check, a list without a number. */
    std::optional<jobs::CheckedBundle> checkedBundle (const Arguments& a, const std::string& path, bool force,
                                                      const std::vector<jobs::Target>* targets = nullptr)
    {
        auto checked = jobs::checkUnitBundle (jobs::LocalPath { path }, force, force);

        if (const auto* refused = std::get_if<jobs::BundleRefusal> (&checked))
        {
            const auto status = jobs::bundleRefusedText (refused->text);
            const auto problem = jobs::bundleProblemName (refused->problem);

            if (a.json && targets == nullptr)
                writeOut (JsonObject().add ("file", path).add ("problem", problem).add ("status", status).line());

            if (a.json && targets != nullptr)
            {
                std::string out;

                for (const auto& target : *targets)
                {
                    jobs::DeviceRun run;
                    run.target = target;
                    run.result = { refusedBundleOutcome (refused->problem), status, {} };
                    run.result.cause = jobs::Cause::bundleRefused;
                    out += runLineWith (run, a.command, JsonObject().add ("bundle", path).add ("problem", problem));
                }

                writeOut (out);
            }

            tell (status + " [" + problem + "]");
            return std::nullopt;
        }

        return std::get<jobs::CheckedBundle> (std::move (checked));
    }

    /** The unit jobs' runs: shown as several devices' runs are, and each
        logged as it ends with the unit's identity and files. */
    class UnitRuns : public jobs::RunReport
    {
    public:
        UnitRuns (jobs::RunReport& shownRuns, jobs::JobKind jobKind, std::string bundle, const std::vector<jobs::UnitResult>& unitResults)
            : shown (shownRuns), job (jobKind), bundlePath (std::move (bundle)), results (unitResults)
        {
        }

        void progress (std::size_t device, uint64_t done, uint64_t expected) override   { shown.progress (device, done, expected); }
        void phase (std::size_t device, jobs::Phase phase) override                     { shown.phase (device, phase); }
        void file (std::size_t device, const std::string& deviceFile) override          { shown.file (device, deviceFile); }

        void ended (std::size_t device, const jobs::DeviceRun& run) override
        {
            const auto& result = results[device];

            const auto record = jobs::unitJobRecord (job, run.target, bundlePath, result, run.seconds);

            // An unwritable log never fails a job.
            log.append (record);

            shown.ended (device, run);
        }

    private:
        jobs::RunReport& shown;
        jobs::JobKind job;
        const std::string bundlePath;
        const std::vector<jobs::UnitResult>& results;
        jobs::JobLog log;
    };

    /** What a check found different on one unit, for --diff: the list as a
        unified diff from the unit's lines to the bundle's, a gong (or a file
        missing) as size and SHA-256 on each side. Empty when nothing differs. */
    std::string differences (const std::string& label, const jobs::UnitResult& result, const jobs::CheckedBundle& bundle,
                             const std::string& bundleName)
    {
        std::string text;

        for (std::size_t i = 0; i < bundle.files.size() && i < result.files.size(); ++i)
        {
            const auto& file = result.files[i];
            const auto& ours = bundle.files[i];

            if (file.fate != jobs::FileFate::holdsOther && file.fate != jobs::FileFate::missing)
                continue;

            const auto theirs = bundle.manifest.files[i];
            const auto shownLabel = jobs::visibleText (label);
            text += shownLabel + ": " + file.deviceFile + " " + jobs::fileFateWords (file.fate) + "\n";

            if (file.fate == jobs::FileFate::holdsOther && file.unitText.has_value())
            {
                text += jobs::unifiedDiff (*file.unitText, ours.bytes, shownLabel + ":" + file.deviceFile,
                                           jobs::visibleText (bundleName) + ":" + ours.deviceName);
                continue;
            }

            text += "  unit:   " + (file.unitSize.has_value() ? std::to_string (*file.unitSize) + " bytes, SHA-256 " + file.unitSha256
                                                                : std::string ("missing")) + "\n"
                  + "  bundle: " + std::to_string (theirs.size) + " bytes, SHA-256 " + theirs.sha256 + "\n";
        }

        return text;
    }

    /** Runs a unit job on every target, shown one line per unit, logged, and
        tells how each ended; the exit status of the whole. With `diffOf`,
        each unit's differences from the bundle follow on standard output. */
    int runUnitJob (const Arguments& a, const std::vector<jobs::Target>& targets, jobs::JobKind jobKind,
                    const std::string& bundlePath, std::vector<jobs::UnitResult>& results,
                    const jobs::DeviceWork& work, const std::atomic<bool>& stop,
                    const jobs::CheckedBundle* diffOf = nullptr)
    {
        FleetProgress shown (stderr, platform::standardErrorTakesCursorMoves(), targets);
        shown.takeStopNotice (stopNoticeWritten());
        UnitRuns logged (shown, jobKind, bundlePath, results);

        const auto runs = jobs::runOnDevices (targets, work, logged, stop);

        std::string out;
        std::vector<std::string> details;

        for (std::size_t i = 0; i < runs.size(); ++i)
        {
            if (a.json)
                out += runLineWith (runs[i], a.command, unitMembers (results[i], bundlePath, diffOf != nullptr));
            else if (diffOf != nullptr)
                out += differences (runs[i].target.label, results[i], *diffOf,
                                    std::filesystem::u8path (bundlePath).filename().u8string());

            details.push_back (runs[i].target.label + ":");

            for (auto& line : unitDetailLines (results[i]))
                details.push_back (std::move (line));
        }

        if (a.json || diffOf != nullptr)
            writeOut (out);

        const auto allSucceeded = std::all_of (runs.begin(), runs.end(), [] (const jobs::DeviceRun& r) { return r.result.succeeded(); });

        // One device's details end with the line break of its last line, as before.
        if (runs.size() > 1)
            details.push_back (fleetSummary (runs, jobKind == jobs::JobKind::checkUnit));
        else
            details.emplace_back();

        tellLines (stderr, details);

        return allSucceeded ? exitSucceeded : exitFailed;
    }

    void addIdentityLines (std::vector<std::string>& lines, const protocol::UnitIdentity& identity)
    {
        for (const auto& field : protocol::identityFields())
            lines.push_back (std::string (field.key) + ": " + (identity.*field.member).value_or ("unknown"));
    }

    /** identify has no progress to show: a device's line is its outcome. */
    class Outcomes : public jobs::RunReport
    {
    public:
        explicit Outcomes (bool severalDevices) : several (severalDevices) {}

        void progress (std::size_t, uint64_t, uint64_t) override {}
        void phase (std::size_t, jobs::Phase) override {}

        void ended (std::size_t, const jobs::DeviceRun& run) override
        {
            if (several)
                tell (run.target.label + ": " + run.result.status);
        }

    private:
        const bool several;
    };

    std::string secondsText (double seconds)
    {
        char text[32];
        std::snprintf (text, sizeof text, "%.1f s", seconds);
        return text;
    }

    std::size_t lineCount (const std::string& text)
    {
        std::size_t lines = 0;

        for (const auto c : text)
            lines += c == '\n' ? 1 : 0;

        return lines + (! text.empty() && text.back() != '\n' ? 1 : 0);
    }

    std::vector<std::string> unitShowLines (const jobs::CheckedBundle& bundle)
    {
        const auto& m = bundle.manifest;
        std::vector<std::string> lines { "format: " + std::to_string (m.format), "made: " + m.made,
                                         "programVersion: " + m.programVersion, jobs::bundleOriginText (m) };

        if (m.madeFrom == jobs::BundleSource::unit)
        {
            lines.push_back ("reference unit:");

            for (const auto& field : protocol::identityFields())
                lines.push_back ("  " + std::string (field.key) + ": " + (m.reference.*field.member).value_or ("unknown"));
        }

        lines.push_back ("files:");

        for (std::size_t i = 0; i < bundle.files.size(); ++i)
        {
            const auto& file = bundle.files[i];
            lines.push_back ("  " + file.deviceName + " (" + jobs::bundleFileKindName (file.kind) + "): "
                             + std::to_string (m.files[i].size) + " bytes, SHA-256 " + m.files[i].sha256);

            if (file.kind == jobs::BundleFileKind::phoneList)
            {
                lines.push_back ("    lines: " + std::to_string (lineCount (file.bytes)));
                continue;
            }

            const auto facts = audio::checkMp3Bytes (file.bytes);

            if (facts.decodes)
            {
                lines.push_back ("    duration: " + secondsText (facts.seconds));
                lines.push_back ("    format: " + audio::mp3FormatLine (facts));
            }
            else
            {
                lines.push_back ("    decodes: no (" + facts.problem + ")");
            }
        }

        for (const auto& name : m.absent)
            lines.push_back ("  " + name + ": absent");

        return lines;
    }

    std::string unitShowJson (const jobs::CheckedBundle& bundle, const std::string& path)
    {
        // The manifest as the bundle holds it, each file's entry with what its bytes hold.
        const auto manifest = jobs::manifestObject (bundle.manifest, [&bundle] (std::size_t i, JsonObject& entry)
        {
            const auto& file = bundle.files.at (i);

            if (file.kind == jobs::BundleFileKind::phoneList)
            {
                entry.add ("lines", static_cast<uint64_t> (lineCount (file.bytes)));
            }
            else
            {
                const auto facts = audio::checkMp3Bytes (file.bytes);
                entry.add ("decodes", facts.decodes);

                if (facts.decodes)
                    entry.addSeconds ("seconds", facts.seconds).add ("format", audio::mp3FormatLine (facts));
                else
                    entry.addNull ("seconds").addNull ("format");
            }
        });

        return JsonObject().add ("file", path).addMembers (manifest).line();
    }
}

int identify (const Arguments& a, const std::vector<jobs::Target>& targets)
{
    std::vector<protocol::UnitIdentity> identities (targets.size());
    const auto several = targets.size() > 1;
    Outcomes report (several);
    std::atomic<bool> neverStopped { false };   // four short questions: nothing to stop

    const auto runs = jobs::runOnDevices (targets,
        [&identities] (std::size_t device, const jobs::Target& target, const jobs::JobMonitor&, jobs::DeviceRun&)
        {
            auto found = jobs::identifyUnit (target.portName);
            identities[device] = std::move (found.identity);
            return found.job;
        },
        report, neverStopped);

    std::string out;
    std::vector<std::string> lines;
    bool allSucceeded = true;

    for (std::size_t i = 0; i < runs.size(); ++i)
    {
        allSucceeded = allSucceeded && runs[i].result.succeeded();

        if (a.json)
        {
            JsonObject identity;
            out += runLineWith (runs[i], a.command, jobs::addIdentity (identity, identities[i]));
        }
        else if (runs[i].result.succeeded())
        {
            if (several)
                lines.push_back ("port: " + serial::text::toUtf8 (runs[i].target.displayName));

            addIdentityLines (lines, identities[i]);

            if (several && i + 1 < runs.size())
                lines.emplace_back();
        }
    }

    // The JSON objects are data; the identity's lines are for a person.
    if (! (a.json ? writeOut (out) : lines.empty() || tellLines (stdout, lines)))
        return exitFailed;

    if (! several)
        tell (runs.front().result.status);

    return allSucceeded ? exitSucceeded : exitFailed;
}

int unitShow (const Arguments& a)
{
    std::error_code error;
    const auto absolute = std::filesystem::absolute (std::filesystem::u8path (*a.file), error);
    const auto path = error ? *a.file : absolute.u8string();

    const auto checked = checkedBundle (a, path, false);

    if (! checked.has_value())
        return exitFailed;

    const auto& bundle = *checked;
    const auto written = a.json ? writeOut (unitShowJson (bundle, path)) : tellLines (stdout, unitShowLines (bundle));
    return written ? exitSucceeded : exitFailed;
}

int unitSave (const Arguments& a, const std::vector<jobs::Target>& targets, const std::atomic<bool>& stop)
{
    if (targets.size() != 1)
    {
        std::fprintf (stderr, "vx40ctl: unit save reads one unit: give one --port\nTry 'vx40ctl unit save --help'.\n");
        return exitWrongUsage;
    }

    const auto path = absolutePathOf (*a.output);

    // A place the bundle cannot go is found out before the unit is read.
    if (const auto refused = jobs::checkSaveDestination (path, jobs::LocalFileKind::unitBundle))
    {
        if (a.json)
            writeOut (JsonObject().add ("file", path).add ("cause", jobs::causeName (refused->cause))
                                  .add ("status", refused->status).line());

        tell (refused->status);
        return exitFailed;
    }

    std::vector<jobs::UnitResult> results (targets.size());

    const jobs::DeviceWork work = [&] (std::size_t device, const jobs::Target& target, const jobs::JobMonitor& monitor, jobs::DeviceRun& run)
    {
        auto& result = results[device] = jobs::saveUnit (target.portName, path, VX40CTL_VERSION, monitor);

        if (result.job.succeeded())
            run.outputFile = path;

        return result.job;
    };

    return runUnitJob (a, targets, jobs::JobKind::saveUnit, path, results, work, stop);
}

int unitApply (const Arguments& a, const std::vector<jobs::Target>& targets, const std::atomic<bool>& stop)
{
    const auto path = absolutePathOf (*a.file);

    // The whole bundle is checked before any port is opened: a bundle that
    // was cut or changed must not reach a unit, not even in part.
    const auto checked = checkedBundle (a, path, a.force, &targets);

    if (! checked.has_value())
        return exitFailed;

    const auto& bundle = *checked;

    jobs::ApplyOptions options;
    options.readBack = ! a.noVerify;
    options.anyModel = a.anyModel;
    options.dryRun = a.dryRun;
    options.onlyChanged = a.onlyChanged;

    std::vector<jobs::UnitResult> results (targets.size());

    const jobs::DeviceWork work = [&] (std::size_t device, const jobs::Target& target, const jobs::JobMonitor& monitor, jobs::DeviceRun&)
    {
        jobs::RetryPlan plan;
        plan.retries = a.retries;
        results[device] = jobs::applyUnitRetrying (target.portName, bundle, options, monitor, plan);
        jobs::addModelHint (results[device], "--any-model applies it anyway");
        return results[device].job;
    };

    return runUnitJob (a, targets, jobs::JobKind::applyUnit, path, results, work, stop);
}

int unitCheck (const Arguments& a, const std::vector<jobs::Target>& targets, const std::atomic<bool>& stop)
{
    const auto path = absolutePathOf (*a.file);

    // Checked whole as for an apply, but what --force lets through (a gong
    // that fails the MP3 check, a list without a number: a bundle made with
    // --force) is let through: nothing of it is written here.
    const auto checked = checkedBundle (a, path, true, &targets);

    if (! checked.has_value())
        return exitFailed;

    const auto& bundle = *checked;
    std::vector<jobs::UnitResult> results (targets.size());

    const jobs::DeviceWork work = [&] (std::size_t device, const jobs::Target& target, const jobs::JobMonitor& monitor, jobs::DeviceRun&)
    {
        results[device] = jobs::checkUnit (target.portName, bundle, monitor);
        return results[device].job;
    };

    return runUnitJob (a, targets, jobs::JobKind::checkUnit, path, results, work, stop, a.diff ? &bundle : nullptr);
}

int unitMake (const Arguments& a)
{
    const auto path = absolutePathOf (*a.output);
    const auto optionalPath = [] (const std::optional<std::string>& given)
    {
        return given.has_value() ? std::optional<std::string> (absolutePathOf (*given)) : std::nullopt;
    };

    const auto finish = [&] (const jobs::JobResult& job)
    {
        if (a.json)
        {
            JsonObject object;
            object.add ("bundle", path).add ("outcome", jobs::outcomeName (job.outcome));
            jobs::addCause (object, jobs::causeName (job.cause), std::nullopt, {});
            writeOut (object.add ("status", job.status).line());
        }

        tell (job.status);
        return job.succeeded() ? exitSucceeded : exitFailed;
    };

    // Everything that can be wrong is found out before the bundle is written:
    // where it goes, then each file, then what they hold.
    if (const auto refused = jobs::checkSaveDestination (path, jobs::LocalFileKind::unitBundle))
        return finish (*refused);

    jobs::MadeBundleSources sources;
    sources.model = *a.model;
    sources.force = a.force;

    if (const auto refused = jobs::loadMadeBundleFiles (optionalPath (a.listFile), optionalPath (a.gongFile),
                                                        optionalPath (a.secondGongFile), sources))
        return finish (*refused);

    auto made = jobs::makeUnitBundle (jobs::LocalPath { path }, sources, jobs::timestampNow(), VX40CTL_VERSION);

    // A list without a number is the one refusal --force lets through here.
    if (made.outcome == jobs::Outcome::emptyFile)
        made.status += " (--force makes the bundle anyway)";

    return finish (made);
}

} // namespace vx40::cli
