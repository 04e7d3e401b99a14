#include "UnitMake.h"

#include "LocalFiles.h"
#include "PhoneListText.h"
#include "StrictJson.h"
#include "UnitSteps.h"

#include <audio/Mp3Check.h>

#include <algorithm>

namespace vx40::jobs
{

namespace
{
    JobResult refused (Outcome outcome, Cause cause, MakeProblem problem, const std::string& deviceFile = {},
                       const std::string& mp3Problem = {})
    {
        StatusDetails details;
        details.makeProblem = problem;
        details.deviceFile = deviceFile;
        details.mp3Problem = mp3Problem;
        return unitsteps::unitJobEnded (JobStep::makeUnit, outcome, cause, details, 0);
    }

    bool holdsControlCharacter (const std::string& text)
    {
        return std::any_of (text.begin(), text.end(), [] (char c)
        {
            const auto byte = static_cast<unsigned char> (c);
            return byte < 0x20 || byte == 0x7F;
        });
    }
}

namespace
{
    std::optional<MakeProblem> modelFault (const std::string& model)
    {
        if (model.empty())
            return MakeProblem::modelEmpty;

        // It goes into the manifest, every log record and every terminal that
        // shows the bundle: a line break or an escape would be a line of its own there.
        if (! isValidUtf8 (model) || holdsControlCharacter (model))
            return MakeProblem::modelNotText;

        return std::nullopt;
    }
}

std::optional<std::string> modelProblem (const std::string& model)
{
    if (const auto fault = modelFault (model))
        return makeProblemWords (*fault);

    return std::nullopt;
}

std::variant<UnitBundleContents, JobResult> madeBundleContents (const MadeBundleSources& sources)
{
    if (const auto fault = modelFault (sources.model))
        return refused (Outcome::invalidInput, Cause::other, *fault);

    if (! sources.listBytes && ! sources.gongBytes && ! sources.secondGongBytes)
        return refused (Outcome::invalidInput, Cause::noLocalPath, MakeProblem::noFile);

    UnitBundleContents contents;
    contents.madeFrom = BundleSource::files;
    contents.model = sources.model;

    const auto& names = unitsteps::unitDeviceFiles();

    if (sources.listBytes.has_value())
    {
        const auto& list = *sources.listBytes;

        // What a bundle's reader refuses is refused here, before the bundle is there.
        if (! isValidUtf8 (list) || list.find ('\0') != std::string::npos)
            return refused (Outcome::invalidInput, Cause::other, MakeProblem::listNotText, names[0]);

        // A list of nothing but comments would empty every unit's list. How to
        // make the bundle anyway is the front end's to say, by its own control.
        if (! sources.force && isEmptyPhoneList (list))
            return refused (Outcome::emptyFile, Cause::localEmpty, MakeProblem::listWithoutNumber, names[0]);

        contents.files.push_back ({ names[0], BundleFileKind::phoneList, list });
    }
    else
    {
        contents.absent.push_back (names[0]);
    }

    const std::optional<std::string>* gongs[] = { &sources.gongBytes, &sources.secondGongBytes };

    for (std::size_t i = 0; i < 2; ++i)
    {
        const auto& name = names[i + 1];
        const auto& gong = *gongs[i];

        if (! gong.has_value())
        {
            contents.absent.push_back (name);
            continue;
        }

        if (! sources.force)
        {
            if (const auto facts = audio::checkMp3Bytes (*gong); ! facts.decodes)
                return refused (Outcome::invalidInput, gong->empty() ? Cause::localEmpty : Cause::notMp3,
                                MakeProblem::gongNotMp3, name, facts.problem);
        }

        contents.files.push_back ({ name, BundleFileKind::gong, *gong });
    }

    return contents;
}

std::optional<JobResult> loadMadeBundleFiles (const std::optional<std::string>& listPath,
                                              const std::optional<std::string>& gongPath,
                                              const std::optional<std::string>& secondGongPath,
                                              MadeBundleSources& sources)
{
    const struct { const std::optional<std::string>& path; LocalFileKind kind; std::optional<std::string>& into; } files[] = {
        { listPath, LocalFileKind::phoneList, sources.listBytes },
        { gongPath, LocalFileKind::gong, sources.gongBytes },
        { secondGongPath, LocalFileKind::gong, sources.secondGongBytes },
    };

    for (const auto& file : files)
    {
        if (! file.path.has_value())
            continue;

        auto loaded = loadLocalFile (*file.path, file.kind);

        if (! loaded.succeeded())
            return loaded;

        file.into = std::move (loaded.data);
    }

    return std::nullopt;
}

JobResult makeUnitBundle (const LocalPath& destination, const MadeBundleSources& sources, const std::string& timestamp,
                          const std::string& programVersion)
{
    if (auto refusal = checkSaveDestination (destination.utf8, LocalFileKind::unitBundle))
        return std::move (*refusal);

    auto made = madeBundleContents (sources);

    if (auto* refusal = std::get_if<JobResult> (&made))
        return std::move (*refusal);

    const auto written = writeUnitBundle (destination, std::get<UnitBundleContents> (made), timestamp, programVersion);

    if (! written.succeeded())
    {
        StatusDetails details;
        details.problem = written.problem();
        JobResult failed { Outcome::localFileFailed,
                           statusText (JobStep::saveBundleFile, Cause::destinationUnwritable, details), {} };
        failed.cause = Cause::destinationUnwritable;
        return failed;
    }

    StatusDetails details;
    details.localPath = destination.utf8;
    details.bundleModel = sources.model;
    return unitsteps::unitJobEnded (JobStep::makeUnit, Outcome::succeeded, Cause::none, details, 0);
}

} // namespace vx40::jobs
