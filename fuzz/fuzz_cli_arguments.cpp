// vx40ctl's command line: arbitrary argument vectors through parseArguments
// and, for those that parse as a read, through the planner of where the
// files go, against a made-up file system (a set of names the input picks).
// Nothing here touches the real file system: the planner only asks the view
// it is given, and the working directory is a name that is nowhere.
//
// Input: byte 0 picks the number of devices (1 to 4), byte 1 the seed of the
// made-up file system; the rest, split at zero bytes, is first one identity
// per device, then the arguments.
//
// Checked for every input:
//   - a usage error always says something;
//   - what parses is a command with what it needs (or --help, --version),
//     never --all with --port, never an empty FILE;
//   - the plan is one of: standard output for one device and not with
//     --json; a refusal that says why; or one file per device, each a
//     different absolute path, in a folder whenever there are several
//     devices, named as the devices' names say, the folder to be made exactly
//     when the view does not know it;
//   - parsing and planning again gives the same.

#include "FuzzTarget.h"

#include <serial/TextConversion.h>
#include <cli/Arguments.h>
#include <cli/Destinations.h>
#include <cli/Platform.h>
#include <cli/PortSelection.h>

#include <jobs/DeviceJobs.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vx40::fuzz
{

namespace
{
    const std::string workingDirectory = "/nonexistent-vx40-fuzz/work";

    /** A file system made up from a seed: whether a name is a folder or a file
        follows from its text, the same every time it is asked. */
    class MadeUpView : public cli::PathView
    {
    public:
        explicit MadeUpView (uint8_t s) : seed (s) {}

        bool exists (const std::string& path) const override   { return (hashOf (path) & 3) != 0; }
        bool isFolder (const std::string& path) const override { return (hashOf (path) & 3) == 1; }

    private:
        std::size_t hashOf (const std::string& path) const   { return std::hash<std::string>() (path) ^ seed; }

        uint8_t seed;
    };

    std::vector<std::string> wordsOf (const uint8_t* data, std::size_t size)
    {
        std::vector<std::string> words (1);

        for (std::size_t i = 0; i < size; ++i)
        {
            if (data[i] == 0)
                words.emplace_back();
            else
                words.back() += static_cast<char> (data[i]);
        }

        return words;
    }

    bool sameArguments (const cli::Arguments& a, const cli::Arguments& b)
    {
        return a.command == b.command && a.help == b.help && a.version == b.version && a.ports == b.ports
            && a.all == b.all && a.deviceFile == b.deviceFile && a.output == b.output && a.second == b.second
            && a.force == b.force && a.verify == b.verify && a.json == b.json && a.file == b.file
            && a.historyCount == b.historyCount;
    }

    bool samePlan (const cli::DestinationPlan& a, const cli::DestinationPlan& b)
    {
        return a.kind == b.kind && a.paths == b.paths && a.folder == b.folder && a.makeFolder == b.makeFolder
            && a.refusal == b.refusal;
    }

    std::string joined (const std::string& folder, const std::string& name)
    {
        return folder + (folder.back() == '/' ? "" : "/") + name;
    }

    void checkPlan (const cli::Arguments& a, const std::vector<std::string>& names, const MadeUpView& view)
    {
        using Kind = cli::DestinationPlan::Kind;

        cli::DestinationRequest request;
        request.command = a.command;
        request.destination = a.command == cli::Command::saveGong && a.file.has_value() ? a.file : a.output;
        request.json = a.json;
        request.deviceFileNames = names;
        request.workingDirectory = workingDirectory;
        request.style = cli::PathStyle::posix;

        const auto plan = cli::planDestinations (request, view);
        FUZZ_CHECK (samePlan (plan, cli::planDestinations (request, view)));

        const auto toStandardOutput = ! request.destination.has_value() || *request.destination == "-";

        switch (plan.kind)
        {
            case Kind::wrongUsage:
                FUZZ_CHECK (! plan.refusal.empty());
                FUZZ_CHECK (plan.paths.empty());
                FUZZ_CHECK (toStandardOutput && (names.size() > 1 || a.json));
                return;

            case Kind::standardOutput:
                FUZZ_CHECK (toStandardOutput && names.size() == 1 && ! a.json);
                FUZZ_CHECK (plan.paths.empty() && plan.folder.empty());
                return;

            case Kind::files:
                break;
        }

        FUZZ_CHECK (! toStandardOutput);
        FUZZ_CHECK (plan.refusal.empty());
        FUZZ_CHECK (plan.paths.size() == names.size());
        FUZZ_CHECK (std::set<std::string> (plan.paths.begin(), plan.paths.end()).size() == plan.paths.size());

        for (const auto& path : plan.paths)
            FUZZ_CHECK (! path.empty() && path.front() == '/');

        const auto& typed = *request.destination;
        const auto typedPath = typed.front() == '/' ? typed : workingDirectory + "/" + typed;

        if (plan.folder.empty())
        {
            // One file: the name as typed, which is neither a folder nor ends as one.
            FUZZ_CHECK (names.size() == 1);
            FUZZ_CHECK (plan.paths.front() == typedPath);
            FUZZ_CHECK (typed.back() != '/' && ! view.isFolder (typedPath));
            FUZZ_CHECK (! plan.makeFolder);
            return;
        }

        FUZZ_CHECK (plan.folder == typedPath);
        FUZZ_CHECK (names.size() > 1 || typed.back() == '/' || view.isFolder (typedPath));
        FUZZ_CHECK (plan.makeFolder == ! view.exists (plan.folder));

        // Each device's file is its own name in the folder, or that name with
        // a number in front when an earlier device's came out the same.
        for (std::size_t i = 0; i < names.size(); ++i)
        {
            const auto& path = plan.paths[i];
            const auto prefix = joined (plan.folder, "");
            FUZZ_CHECK (path.compare (0, prefix.size(), prefix) == 0);

            const auto name = path.substr (prefix.size());
            FUZZ_CHECK (name == names[i] || (name.size() > names[i].size()
                                             && name.compare (name.size() - names[i].size(), std::string::npos, names[i]) == 0
                                             && name[name.size() - names[i].size() - 1] == '-'));
        }
    }
}

} // namespace vx40::fuzz

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    using namespace vx40;
    using namespace vx40::fuzz;

    if (size < 2)
        return 0;

    const auto devices = static_cast<std::size_t> (data[0] % 4) + 1;
    const MadeUpView view (data[1]);
    auto words = wordsOf (data + 2, size - 2);

    std::vector<std::string> identities;
    while (identities.size() < devices)
    {
        identities.push_back (words.empty() ? std::string() : words.front());
        if (! words.empty())
            words.erase (words.begin());
    }

    const auto parsed = cli::parseArguments (words);

    if (const auto* error = std::get_if<cli::UsageError> (&parsed))
    {
        FUZZ_CHECK (! error->message.empty());
        return 0;
    }

    const auto& a = std::get<cli::Arguments> (parsed);
    const auto again = cli::parseArguments (words);
    FUZZ_CHECK (std::holds_alternative<cli::Arguments> (again) && sameArguments (a, std::get<cli::Arguments> (again)));

    if (a.help || a.version)
        return 0;

    using cli::Command;
    FUZZ_CHECK (a.command != Command::none);
    FUZZ_CHECK (! (a.all && ! a.ports.empty()));
    FUZZ_CHECK (! a.file.has_value() || ! a.file->empty());
    FUZZ_CHECK (! a.output.has_value() || ! a.output->empty());

    const auto needsFile = a.command == Command::writeList || a.command == Command::writeGong || a.command == Command::gongInfo;
    FUZZ_CHECK (! needsFile || a.file.has_value());
    FUZZ_CHECK (a.command != Command::saveGong || a.file.has_value() != a.output.has_value());

    if (a.command != Command::readList && a.command != Command::saveGong)
        return 0;

    const auto deviceFile = a.command == Command::saveGong ? std::string (jobs::gongDeviceFile (a.second ? jobs::GongSlot::second
                                                                                                            : jobs::GongSlot::first))
                                                           : a.deviceFile.value_or (jobs::defaultPhoneListFile);

    std::vector<std::string> names;
    for (const auto& identity : identities)
    {
        jobs::Target target;
        target.identity = serial::text::utf8ToWide (identity);
        names.push_back (cli::perDeviceFileName (target, deviceFile));

        // A per-device name is one plain file name.
        FUZZ_CHECK (! names.back().empty() && names.back().front() != '.');
        FUZZ_CHECK (names.back().find ('/') == std::string::npos && names.back().find ('\\') == std::string::npos);
    }

    checkPlan (a, names, view);
    return 0;
}
