// Where read-list's -o and save-gong's FILE put what was read: the one rule,
// decided against a file system that only answers questions.

#include <cli/Destinations.h>

#include <gtest/gtest.h>

#include <set>

namespace vx40::test
{

using namespace vx40::cli;
using Kind = DestinationPlan::Kind;

namespace
{
    /** A file system of a few folders and files that only answers questions:
        a folder "made" by the planner would not show in it. */
    class FakeView : public PathView
    {
    public:
        // Folders have to be given without an end slash: isFolder strips the slash from the path
        // it is asked about, not from the stored names, so a stored "/srv/gongs/" would not be
        // found.
        FakeView (std::set<std::string> folders, std::set<std::string> files)
            : folderPaths (std::move (folders)), filePaths (std::move (files))
        {
        }

        // An end slash is ignored for folders but not for files: "/work/list.txt/" is neither a
        // folder nor a known file and so does not exist, while "/work/old.mp3" does. The two cases
        // that name a file where a folder is meant expect makeFolder to differ in the same way,
        // true for the first and false for the second.
        bool exists (const std::string& path) const override     { return isFolder (path) || filePaths.count (path) > 0; }
        bool isFolder (const std::string& path) const override   { return folderPaths.count (withoutEndSlash (path)) > 0; }

    private:
        // Takes off slashes but not backslashes: "/work/backup//" becomes "/work/backup", and
        // "/work/new\" is looked up as it stands.
        static std::string withoutEndSlash (std::string path)
        {
            // The length check keeps the root "/" from becoming an empty string.
            while (path.size() > 1 && path.back() == '/')
                path.pop_back();
            return path;
        }

        std::set<std::string> folderPaths, filePaths;
    };

    const std::string unit1 = "usb-Orvek_VX40_0041-if02-port0-gong.mp3";
    const std::string unit2 = "usb-Orvek_VX40_0042-if02-port0-gong.mp3";
}

TEST (Destinations, OneRuleForOutputAndFile)
{
    // One view can serve all the cases because its answers do not change. "/srv" itself is not in
    // it, yet "/srv/list.txt" is expected as a plain file: an unknown parent folder is no reason
    // for a refusal here.
    const FakeView view ({ "/work", "/work/backup", "/srv/gongs" }, { "/work/old.mp3", "/work/list.txt" });

    // The rows fill these fields by position, so a field added in the middle has to be added to
    // each row too. The fields from command to style are the question, those from kind on the
    // expected plan.
    struct Case
    {
        const char* what;
        Command command;
        // No value means that no destination was given, which for read-list comes to the same as
        // "-".
        std::optional<std::string> destination;
        bool json;
        // A name that comes again gets a number in front from its second use on: unit1 three times
        // gives unit1, 2-unit1 and 3-unit1, so that no device overwrites the file of another.
        std::vector<std::string> devices;
        PathStyle style;
        Kind kind;
        // One path per device, in the order of the devices; empty for standard output and for a
        // refusal.
        std::vector<std::string> paths;
        // Keeps the end slash it was given, "backup/" giving "/work/backup/", while the paths
        // below it have a single slash. Empty when the destination is a file.
        std::string folder;
        bool makeFolder;
        std::string refusal;
    };

    // The style comes from the row and not from the machine the test runs on, so one run covers
    // both readings of "new\": a file in POSIX style, a folder in Windows style.
    const auto posix = PathStyle::posix;
    const auto windows = PathStyle::windows;

    const Case cases[] = {
        // Standard output: one device, and not with --json.
        { "read-list without -o", Command::readList, std::nullopt, false, { unit1 }, posix,
          Kind::standardOutput, {}, "", false, "" },
        { "save-gong to -", Command::saveGong, "-", false, { unit1 }, posix,
          Kind::standardOutput, {}, "", false, "" },
        { "read-list -o -", Command::readList, "-", false, { unit1 }, posix,
          Kind::standardOutput, {}, "", false, "" },
        { "save-gong - with --json", Command::saveGong, "-", true, { unit1 }, posix,
          Kind::wrongUsage, {}, "", false, "--json takes standard output: give FILE for the gong" },
        { "read-list with --json and no -o", Command::readList, std::nullopt, true, { unit1 }, posix,
          Kind::wrongUsage, {}, "", false, "--json takes standard output: give -o FILE for the list" },
        { "save-gong - for two devices", Command::saveGong, "-", false, { unit1, unit2 }, posix,
          Kind::wrongUsage, {}, "", false, "several gongs cannot share standard output: give -o FOLDER, for one file per device" },
        { "read-list of two devices without -o", Command::readList, std::nullopt, false, { unit1, unit2 }, posix,
          Kind::wrongUsage, {}, "", false, "several lists cannot share standard output: give -o FOLDER, for one file per device" },

        // One device: a file, unless a folder is meant.
        { "a new file", Command::saveGong, "new.mp3", false, { unit1 }, posix,
          Kind::files, { "/work/new.mp3" }, "", false, "" },
        { "a file that is there", Command::saveGong, "old.mp3", false, { unit1 }, posix,
          Kind::files, { "/work/old.mp3" }, "", false, "" },
        { "an absolute file", Command::readList, "/srv/list.txt", false, { unit1 }, posix,
          Kind::files, { "/srv/list.txt" }, "", false, "" },
        { "a new name without a slash is a file", Command::readList, "newdir", false, { unit1 }, posix,
          Kind::files, { "/work/newdir" }, "", false, "" },
        { "a file named - is ./-", Command::saveGong, "./-", false, { unit1 }, posix,
          Kind::files, { "/work/./-" }, "", false, "" },
        { "a folder that is there", Command::saveGong, "backup", false, { unit1 }, posix,
          Kind::files, { "/work/backup/" + unit1 }, "/work/backup", false, "" },
        { "a folder that is there, with a slash", Command::readList, "backup/", false, { unit1 }, posix,
          Kind::files, { "/work/backup/" + unit1 }, "/work/backup/", false, "" },
        { "an absolute folder that is there", Command::saveGong, "/srv/gongs", true, { unit1 }, posix,
          Kind::files, { "/srv/gongs/" + unit1 }, "/srv/gongs", false, "" },
        { "a new folder, by its slash", Command::readList, "newdir/", false, { unit1 }, posix,
          Kind::files, { "/work/newdir/" + unit1 }, "/work/newdir/", true, "" },
        { "a file where the folder is meant: a folder still, which the command cannot make",
          Command::readList, "list.txt/", false, { unit1 }, posix,
          Kind::files, { "/work/list.txt/" + unit1 }, "/work/list.txt/", true, "" },
        { "a backslash is part of a POSIX name", Command::saveGong, "new\\", false, { unit1 }, posix,
          Kind::files, { "/work/new\\" }, "", false, "" },
        { "a backslash ends a Windows folder", Command::saveGong, "new\\", false, { unit1 }, windows,
          Kind::files, { "/work/new\\/" + unit1 }, "/work/new\\", true, "" },

        // Several devices: always a folder.
        { "several devices into a new folder", Command::saveGong, "gongs", false, { unit1, unit2 }, posix,
          Kind::files, { "/work/gongs/" + unit1, "/work/gongs/" + unit2 }, "/work/gongs", true, "" },
        { "several devices into a folder that is there", Command::readList, "backup", true, { unit1, unit2 }, posix,
          Kind::files, { "/work/backup/" + unit1, "/work/backup/" + unit2 }, "/work/backup", false, "" },
        { "several devices and a name that is a file", Command::saveGong, "old.mp3", false, { unit1, unit2 }, posix,
          Kind::files, { "/work/old.mp3/" + unit1, "/work/old.mp3/" + unit2 }, "/work/old.mp3", false, "" },
        { "devices whose names come out the same", Command::saveGong, "gongs/", false, { unit1, unit1, unit1 }, posix,
          Kind::files, { "/work/gongs/" + unit1, "/work/gongs/2-" + unit1, "/work/gongs/3-" + unit1 }, "/work/gongs/", true, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        DestinationRequest request;
        request.command = c.command;
        request.destination = c.destination;
        request.json = c.json;
        request.deviceFileNames = c.devices;
        // Relative destinations are joined to this folder as text, "./-" giving "/work/./-";
        // absolute ones stay as they are.
        request.workingDirectory = "/work";
        request.style = c.style;

        const auto plan = planDestinations (request, view);

        // These checks do not stop at a mismatch, so a failing case shows the whole difference in
        // its plan and the later cases still run.
        EXPECT_EQ (plan.kind, c.kind);
        EXPECT_EQ (plan.paths, c.paths);
        EXPECT_EQ (plan.folder, c.folder);
        EXPECT_EQ (plan.makeFolder, c.makeFolder);
        EXPECT_EQ (plan.refusal, c.refusal);
    }
}

} // namespace vx40::test
