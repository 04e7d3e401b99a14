/*
 * Turns what was typed as the destination of a read into either standard output, a list of
 * absolute paths or a refusal. The planning is a chain of early returns: standard output is
 * settled first, then a single file, and whatever is left goes into a folder. Questions about the
 * disk go through the view passed in, so the same request and the same answers give the same plan.
 */
#include "Destinations.h"

#include <algorithm>
#include <filesystem>

namespace vx40::cli
{

namespace fs = std::filesystem;

bool FileSystemView::exists (const std::string& utf8Path) const
{
    std::error_code error;
    // The error overload returns false instead of throwing, so a path that can't be examined
    // counts as missing.
    return fs::exists (fs::u8path (utf8Path), error);
}

bool FileSystemView::isFolder (const std::string& utf8Path) const
{
    std::error_code error;
    return fs::is_directory (fs::u8path (utf8Path), error);
}

namespace
{
    std::string absoluteIn (const std::string& workingDirectory, const std::string& typed)
    {
        // Joined as text: an absolute path typed stays as it is.
        return (fs::u8path (workingDirectory) / fs::u8path (typed)).u8string();
    }

    bool endsAsFolder (const std::string& typed, PathStyle style)
    {
        return ! typed.empty() && (typed.back() == '/' || (style == PathStyle::windows && typed.back() == '\\'));
    }

    DestinationPlan refused (std::string why)
    {
        DestinationPlan plan;
        plan.kind = DestinationPlan::Kind::wrongUsage;
        plan.refusal = std::move (why);
        return plan;
    }
}

DestinationPlan planDestinations (const DestinationRequest& request, const PathView& view)
{
    const auto devices = request.deviceFileNames.size();
    const auto isList = request.command == Command::readList;

    if (devices == 0)
        return refused ("no device to read from");

    // Compared as typed, before any joining: "./-" still names a file.
    if (! request.destination.has_value() || *request.destination == "-")
    {
        if (devices > 1)
            return refused (std::string ("several ") + (isList ? "lists" : "gongs")
                            + " cannot share standard output: give -o FOLDER, for one file per device");

        if (request.json)
            return refused (isList ? "--json takes standard output: give -o FILE for the list"
                                   : "--json takes standard output: give FILE for the gong");

        DestinationPlan plan;
        plan.kind = DestinationPlan::Kind::standardOutput;
        return plan;
    }

    const auto& typed = *request.destination;

    // Joined to the working directory, an empty name would mean that directory itself.
    if (typed.empty())
        return refused ("an empty name is no file");

    DestinationPlan plan;
    plan.kind = DestinationPlan::Kind::files;
    const auto path = absoluteIn (request.workingDirectory, typed);

    // With one device, "out/" means a folder even when missing, but "out" only when that folder
    // exists.
    if (devices == 1 && ! endsAsFolder (typed, request.style) && ! view.isFolder (path))
    {
        plan.paths.push_back (path);
        return plan;
    }

    plan.folder = path;
    plan.makeFolder = ! view.exists (path);

    std::vector<std::string> names;

    // Paths keep the order of the devices, because the caller looks them up by device index. The
    // number goes before the original name, not the last attempt: three times "a.txt" gives
    // "a.txt", "2-a.txt" and "3-a.txt".
    for (const auto& deviceName : request.deviceFileNames)
    {
        auto name = deviceName;

        // Two identities that make the same name (they differ only in
        // characters a file name does not take) each get their own file.
        for (int n = 2; std::find (names.begin(), names.end(), name) != names.end(); ++n)
            name = std::to_string (n) + "-" + deviceName;

        names.push_back (name);
        plan.paths.push_back ((fs::u8path (path) / fs::u8path (name)).u8string());
    }

    return plan;
}

} // namespace vx40::cli
