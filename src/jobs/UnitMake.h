#pragma once

// A bundle made at the desk, from local files rather than from a unit: any of
// a phone list, a gong and a second gong, and the model the bundle is for.
// vx40ctl unit make reads the files; the window hands over its editor's list
// and its gong panels' files. Both go through the same checks a bundle from
// a unit gets when it is read (the list as text, the gongs through the MP3
// check), and a list without a number is refused as write-list refuses it,
// each unless forced; the model must be a name a unit could give.

#include <jobs/DeviceJobs.h>
#include <jobs/FileValues.h>
#include <jobs/UnitBundle.h>

#include <optional>
#include <string>
#include <variant>

namespace vx40::jobs
{

/** Nothing when `model` is one a bundle can be for: not empty, UTF-8, no
    control characters. Else why not ("the model is empty", ...). */
std::optional<std::string> modelProblem (const std::string& model);

/** What a bundle from files is made of. */
struct MadeBundleSources
{
    std::optional<std::string> listBytes;         // phone_numbers.txt
    std::optional<std::string> gongBytes;         // gong.mp3
    std::optional<std::string> secondGongBytes;   // gongR.mp3
    std::string model;
    bool force = false;   // lets through a list without a number and gongs that fail the MP3 check
};

/** A bundle's contents from the sources, checked: made from files, for the
    model, with the device files not given under "absent". Or the refusal:
    its outcome and cause, its status naming the file ("ERROR: couldn't make
    the unit bundle: gong.mp3 does not look like an MP3 file (...)"). */
std::variant<UnitBundleContents, JobResult> madeBundleContents (const MadeBundleSources& sources);

/** Makes the bundle at `destination` (absolute, UTF-8) from `sources`: the
    destination looked at first, then what the sources hold
    (madeBundleContents), then the bundle written whole, or not at all.
    "Unit bundle saved to /srv/site-a.vx40unit (made from files, for VX40)",
    or the first refusal's or failure's result. */
JobResult makeUnitBundle (const LocalPath& destination, const MadeBundleSources& sources, const std::string& timestamp,
                          const std::string& programVersion);

/** The local files for unit make, each read whole (LocalFiles.h: only a
    regular file, at most 64 MiB) into `sources`; nothing when all were,
    else the first one's failure. Paths are absolute, UTF-8. */
std::optional<JobResult> loadMadeBundleFiles (const std::optional<std::string>& listPath,
                                              const std::optional<std::string>& gongPath,
                                              const std::optional<std::string>& secondGongPath,
                                              MadeBundleSources& sources);

} // namespace vx40::jobs
