#include "UnitCommands.h"

#include "Commands.h"
#include <jobs/DeviceRuns.h>
#include "JsonOutput.h"
#include <serial/TextConversion.h>

#include <audio/Mp3Check.h>
#include <jobs/JsonWriter.h>
#include <jobs/UnitBundle.h>
#include <jobs/UnitJobs.h>

#include <atomic>
#include <cstdio>
#include <filesystem>

namespace vx40::cli
{

namespace
{
    using jobs::JsonObject;

    bool writeOut (const std::string& text)
    {
        return std::fwrite (text.data(), 1, text.size(), stdout) == text.size() && std::fflush (stdout) == 0;
    }

    void tell (const std::string& line)
    {
        std::fprintf (stderr, "%s\n", line.c_str());
        std::fflush (stderr);
    }

    /** `line`, one JSON object and its line break, with `more`'s members
        added at its end: the run's usual fields stay written in one place. */
    std::string withMembers (std::string line, const JsonObject& more)
    {
        const auto members = more.text();

        if (members.size() <= 2 || line.size() < 3 || line.compare (line.size() - 2, 2, "}\n") != 0)
            return line;

        line.erase (line.size() - 2);
        return line + (line.size() > 1 ? ", " : "") + members.substr (1, members.size() - 2) + "}\n";
    }

    std::string identityLines (const protocol::UnitIdentity& identity)
    {
        std::string text;

        for (const auto& field : protocol::identityFields())
            text += std::string (field.key) + ": " + (identity.*field.member).value_or ("unknown") + "\n";

        return text;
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

    std::string unitShowText (const jobs::CheckedBundle& bundle)
    {
        const auto& m = bundle.manifest;
        std::string text = "format: " + std::to_string (m.format) + "\nmade: " + m.made
                         + "\nprogramVersion: " + m.programVersion + "\nreference unit:\n";

        for (const auto& field : protocol::identityFields())
            text += "  " + std::string (field.key) + ": " + (m.reference.*field.member).value_or ("unknown") + "\n";

        text += "files:\n";

        for (std::size_t i = 0; i < bundle.files.size(); ++i)
        {
            const auto& file = bundle.files[i];
            text += "  " + file.deviceName + " (" + jobs::bundleFileKindName (file.kind) + "): "
                  + std::to_string (m.files[i].size) + " bytes, SHA-256 " + m.files[i].sha256 + "\n";

            if (file.kind == jobs::BundleFileKind::phoneList)
            {
                text += "    lines: " + std::to_string (lineCount (file.bytes)) + "\n";
                continue;
            }

            const auto facts = audio::checkMp3Bytes (file.bytes);
            text += facts.decodes ? "    duration: " + secondsText (facts.seconds) + "\n    format: " + audio::mp3FormatLine (facts) + "\n"
                                  : "    decodes: no (" + facts.problem + ")\n";
        }

        for (const auto& name : m.absent)
            text += "  " + name + ": absent\n";

        return text;
    }

    std::string unitShowJson (const jobs::CheckedBundle& bundle, const std::string& path)
    {
        const auto& m = bundle.manifest;
        std::string files;

        for (std::size_t i = 0; i < bundle.files.size(); ++i)
        {
            const auto& file = bundle.files[i];
            JsonObject entry;
            entry.add ("deviceName", file.deviceName)
                 .add ("kind", jobs::bundleFileKindName (file.kind))
                 .add ("size", m.files[i].size)
                 .add ("sha256", m.files[i].sha256);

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

            files += (files.empty() ? "" : ",") + entry.text();
        }

        std::string absent;
        for (const auto& name : m.absent)
            absent += (absent.empty() ? "" : ",") + jobs::jsonString (name);

        JsonObject reference;
        jobs::addIdentity (reference, m.reference);

        JsonObject object;
        object.add ("file", path)
              .add ("format", m.format)
              .add ("made", m.made)
              .add ("programVersion", m.programVersion)
              .addJson ("reference", reference.text())
              .addJson ("files", "[" + files + "]")
              .addJson ("absent", "[" + absent + "]");
        return object.line();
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
    bool allSucceeded = true;

    for (std::size_t i = 0; i < runs.size(); ++i)
    {
        allSucceeded = allSucceeded && runs[i].result.succeeded();

        if (a.json)
        {
            JsonObject identity;
            out += withMembers (runJson (runs[i], a.command, {}), jobs::addIdentity (identity, identities[i]));
        }
        else if (runs[i].result.succeeded())
        {
            out += (several ? "port: " + serial::text::toUtf8 (runs[i].target.displayName) + "\n" : std::string())
                 + identityLines (identities[i]) + (several && i + 1 < runs.size() ? "\n" : "");
        }
    }

    if (! writeOut (out))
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

    const auto checked = jobs::checkUnitBundle (path, false);

    if (const auto* refused = std::get_if<jobs::BundleRefusal> (&checked))
    {
        const auto status = "ERROR: " + refused->text;

        if (a.json)
            writeOut (JsonObject().add ("file", path).add ("problem", jobs::bundleProblemName (refused->problem))
                                  .add ("status", status).line());

        tell (status + " [" + jobs::bundleProblemName (refused->problem) + "]");
        return exitFailed;
    }

    const auto& bundle = std::get<jobs::CheckedBundle> (checked);
    return writeOut (a.json ? unitShowJson (bundle, path) : unitShowText (bundle)) ? exitSucceeded
                                                                                  : exitFailed;
}

} // namespace vx40::cli
