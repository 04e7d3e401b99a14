// vx40ctl's shell completions against its command table, and bash's
// completion run as bash runs it: options, the files each takes, and --port
// completing the ports that `vx40ctl ports` lists, here a simulated unit in a
// private virtual-port folder.

#include "ChildProcess.h"
#include "SimulatorOnPseudoTerminal.h"
#include "TemporaryDirectory.h"

#include <Completions.h>
#include <cli/CommandTable.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <sys/stat.h>

namespace vx40::test
{

namespace fs = std::filesystem;

namespace
{
    // The macro comes from the build and names the folder from which the tests read vx40ctl.bash,
    // _vx40ctl and vx40ctl.fish.
    const std::string madeDirectory = VX40_MANUAL_DIR;
    // Where this is readable, complete() goes through the system's on-demand loader; elsewhere it
    // sources the copied script directly.
    const char* const bashCompletionScript = "/usr/share/bash-completion/bash_completion";

    // A final newline adds no empty line, but a blank line in the middle stays: "a\n\nb\n" gives
    // "a", "" and "b".
    std::vector<std::string> outputLines (const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in (text);
        for (std::string line; std::getline (in, line);)
            lines.push_back (line);
        return lines;
    }

    // Works on a copy, so the caller's list keeps its order. Duplicates stay, so a word offered
    // twice still fails a comparison.
    std::vector<std::string> sorted (std::vector<std::string> words)
    {
        std::sort (words.begin(), words.end());
        return words;
    }

    // Splits at blanks: "unit apply" gives "unit" and "apply", the separate words a shell would
    // pass.
    std::vector<std::string> wordsOf (const std::string& commandName)
    {
        std::vector<std::string> words;
        std::istringstream in (commandName);
        for (std::string word; in >> word;)
            words.push_back (word);
        return words;
    }

    /** A folder of vx40ctl's own, the way a shell finds it on PATH, and the
        environment that bash and vx40ctl run in. */
    struct Shell
    {
        Shell()
        {
            // The completion as installed: bash-completion loads it on demand from
            // a data folder's bash-completion/completions/, by the command's name.
            fs::create_directories (share / "bash-completion" / "completions");
            // The copy drops the .bash ending, because the loader and the fallback in complete()
            // both look for a file named plain vx40ctl.
            fs::copy_file (madeDirectory + "/vx40ctl.bash", share / "bash-completion" / "completions" / "vx40ctl");

            // Mode 0700 keeps both folders to their owner, as a runtime folder has to be. The
            // outer one must be made first, and the || stops at the first failure.
            if (::mkdir (runtime.c_str(), 0700) != 0 || ::mkdir ((runtime / "vx40-ports").c_str(), 0700) != 0)
                throw std::runtime_error ("mkdir failed");

            // Starts empty and serves as both working folder and HOME, so file completion has only
            // what a test puts here.
            fs::create_directory (work);
        }

        ChildSetup setup (std::vector<std::string> arguments) const
        {
            ChildSetup s;
            s.arguments = std::move (arguments);
            s.workingDirectory = work.string();
            // The folder of the vx40ctl under test comes first, so it is found before one
            // installed in /usr/bin.
            s.environment["PATH"] = fs::path (VX40CTL_PROGRAM).parent_path().string() + ":/usr/bin:/bin";
            s.environment["XDG_DATA_DIRS"] = share.string();
            s.environment["XDG_RUNTIME_DIR"] = runtime.string();
            s.environment["HOME"] = work.string();
            return s;
        }

        /** What bash offers for the last of `words` (vx40ctl first), one a line,
            as its completion function leaves it in COMPREPLY. */
        std::vector<std::string> complete (std::vector<std::string> words) const
        {
            // `complete -p` prints a line such as "complete -F NAME vx40ctl"; the two expansions
            // cut away all up to "-F " and then all from the next blank, leaving NAME. The COMP_
            // variables and the three arguments (command, current word, previous word) are what
            // bash itself would supply. For vx40ctl, write-gong and an empty word, $# is 3 and
            // COMP_CWORD is 2, the empty word. Exit status 3 means that no completion was
            // registered.
            const std::string script =
                "if [ -r " + std::string (bashCompletionScript) + " ]; then\n"
                "    . " + bashCompletionScript + "\n"
                "    _completion_loader vx40ctl\n"
                "else\n"
                "    . \"$XDG_DATA_DIRS/bash-completion/completions/vx40ctl\"\n"
                "fi\n"
                "registered=$(complete -p vx40ctl) || exit 3\n"
                "function=${registered##*-F }\n"
                "function=${function%% *}\n"
                "COMP_WORDS=(\"$@\")\n"
                "COMP_CWORD=$(($# - 1))\n"
                "COMP_LINE=\"$*\"\n"
                "COMP_POINT=${#COMP_LINE}\n"
                "COMPREPLY=()\n"
                "\"$function\" vx40ctl \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
                "printf '%s\\n' \"${COMPREPLY[@]}\"\n";

            // With -c, the first argument after the script becomes $0. The extra "bash" fills that
            // place, so that "$@" begins with vx40ctl.
            std::vector<std::string> arguments { "-c", script, "bash" };
            arguments.insert (arguments.end(), words.begin(), words.end());

            const auto run = runChild ("/bin/bash", setup (arguments));
            // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot
            // stand in a function that returns a list.
            EXPECT_EQ (run.exitStatus, 0) << run.err;

            auto offered = outputLines (run.out);
            // With an empty COMPREPLY, printf still prints one blank line. Removing it makes
            // "nothing offered" an empty list.
            offered.erase (std::remove (offered.begin(), offered.end(), std::string()), offered.end());
            return sorted (offered);
        }

        // Must stay ahead of the three paths: members are initialised in the order of declaration,
        // and the paths are built from this one.
        TemporaryDirectory scratch { "vx40-completion" };
        const fs::path share = scratch.path() / "share";
        const fs::path runtime = scratch.path() / "runtime";
        const fs::path work = scratch.path() / "work";
    };
}

// The expected words come from the command table, so a command or option added there without its
// completion fails here.
TEST (Completion, BashOffersEachCommandItsOwnOptions)
{
    const Shell shell;

    for (const auto& row : cli::commandTable())
    {
        SCOPED_TRACE (row.name);
        std::vector<std::string> expected { "--help" };
        for (const auto& option : row.options)
        {
            expected.push_back (option.option->name);
            // shortName is null for an option without a short form, and no std::string may be made
            // from null.
            if (option.option->shortName != nullptr)
                expected.push_back (option.option->shortName);
        }

        auto words = wordsOf (row.name);
        words.insert (words.begin(), "vx40ctl");
        // A lone "-" as the word being completed asks for options, long and short alike.
        words.push_back ("-");

        EXPECT_EQ (shell.complete (words), sorted (expected));
    }

    // The commands themselves, and the second word of the unit commands.
    std::vector<std::string> firstWords { "help" };
    std::vector<std::string> unitWords;
    for (const auto& row : cli::commandTable())
    {
        const auto words = wordsOf (row.name);
        // Several rows can share a first word, as the unit commands do, yet it is expected only
        // once.
        if (std::find (firstWords.begin(), firstWords.end(), words.front()) == firstWords.end())
            firstWords.push_back (words.front());
        // Every two-word name is expected after "unit", so a two-word command with another first
        // word needs its own check below.
        if (words.size() == 2)
            unitWords.push_back (words.back());
    }

    EXPECT_EQ (shell.complete ({ "vx40ctl", "" }), sorted (firstWords));
    EXPECT_EQ (shell.complete ({ "vx40ctl", "unit", "" }), sorted (unitWords));
    // The operand of help is completed by prefix from the commands; another command beginning with
    // "wr" has to be added to this list.
    EXPECT_EQ (shell.complete ({ "vx40ctl", "help", "wr" }), sorted ({ "write-gong", "write-list" }));
}

TEST (Completion, BashCompletesThePortsThatVx40ctlLists)
{
    const Shell shell;
    const SimulatorOnPseudoTerminal device;
    const auto link = shell.runtime / "vx40-ports" / "VX40_AT_PORT";
    // The link stands in the folder that setup() hands over through XDG_RUNTIME_DIR, so the child
    // processes find the simulated unit there.
    fs::create_symlink (device.simulator.slavePath(), link);

    // What `vx40ctl ports` lists: "* NAME<TAB>PATH" lines.
    const auto ports = runChild (VX40CTL_PROGRAM, shell.setup ({ "ports" }));
    ASSERT_EQ (ports.exitStatus, 0) << ports.err;

    std::vector<std::string> names, paths;
    for (const auto& line : outputLines (ports.out))
    {
        const auto tab = line.find ('\t');
        ASSERT_NE (tab, std::string::npos) << line;
        // For "* NAME<TAB>PATH" the tab is at 6: the name is the 4 characters from 2, and the path
        // starts at 7.
        names.push_back (line.substr (2, tab - 2));
        paths.push_back (line.substr (tab + 1));
    }

    // Has to be fatal: the next statement uses the position found as an index, which would lie
    // past the end of names.
    ASSERT_NE (std::find (paths.begin(), paths.end(), link.string()), paths.end()) << ports.out;
    // names and paths are filled in step, so one index fits both.
    const auto simulated = names[static_cast<std::size_t> (std::find (paths.begin(), paths.end(), link.string()) - paths.begin())];

    // Names and paths are both valid for --port. Taking them from the listing lets the test hold
    // whatever other ports it shows.
    auto both = names;
    both.insert (both.end(), paths.begin(), paths.end());

    EXPECT_EQ (shell.complete ({ "vx40ctl", "write-gong", "--p" }), std::vector<std::string> { "--port" });
    EXPECT_EQ (shell.complete ({ "vx40ctl", "write-gong", "--port", "" }), sorted (both));

    // By the name's start, by the path's, after '=', and before the command.
    EXPECT_EQ (shell.complete ({ "vx40ctl", "write-gong", "--port", simulated.substr (0, 4) }),
               sorted ([&] { std::vector<std::string> v; for (const auto& n : names) if (n.rfind (simulated.substr (0, 4), 0) == 0) v.push_back (n); return v; }()));
    EXPECT_EQ (shell.complete ({ "vx40ctl", "write-gong", "--port", link.string() }), std::vector<std::string> { link.string() });
    // Bash breaks words at '=', so "--port=" reaches the function as "--port", "=" and an empty
    // word.
    EXPECT_EQ (shell.complete ({ "vx40ctl", "write-gong", "--port", "=", "" }), sorted (both));
    EXPECT_EQ (shell.complete ({ "vx40ctl", "--port", "" }), sorted (both));

    // Listing the ports wrote nothing to the unit.
    EXPECT_TRUE (device.commands().empty());
}

TEST (Completion, BashCompletesTheFilesEachOptionAndOperandTakes)
{
    const Shell shell;

    for (const auto* name : { "gong.mp3", "list.txt", "site.vx40unit" })
        std::ofstream (shell.work / name) << "x";
    // A folder is expected wherever local files are, whatever their ending, since the wanted file
    // may lie inside it.
    fs::create_directory (shell.work / "backup");

    struct Case
    {
        std::vector<std::string> words;
        std::vector<std::string> offered;
    };

    // The last word of each case is the one completed. After read-list --file the local files are
    // not offered, but phone_numbers.txt, which is not in the work folder; -n and identify offer
    // nothing.
    const std::vector<Case> cases = {
        { { "vx40ctl", "write-gong", "" },              { "backup", "gong.mp3" } },
        { { "vx40ctl", "gong-info", "--json", "" },     { "backup", "gong.mp3" } },
        { { "vx40ctl", "save-gong", "-o", "" },         { "backup", "gong.mp3" } },
        { { "vx40ctl", "unit", "apply", "" },           { "backup", "site.vx40unit" } },
        { { "vx40ctl", "unit", "show", "s" },           { "site.vx40unit" } },
        { { "vx40ctl", "unit", "save", "--output", "" }, { "backup", "site.vx40unit" } },
        { { "vx40ctl", "write-list", "" },              { "backup", "gong.mp3", "list.txt", "site.vx40unit" } },
        { { "vx40ctl", "read-list", "-o", "l" },        { "list.txt" } },
        { { "vx40ctl", "read-list", "--file", "" },     { "phone_numbers.txt" } },
        { { "vx40ctl", "history", "-n", "" },           {} },
        { { "vx40ctl", "identify", "" },                {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (shell.complete (c.words), sorted (c.offered)) << ::testing::PrintToString (c.words);
}

// Searches the generated text and runs no completion, so neither zsh nor fish is needed for this
// part.
TEST (Completion, ZshAndFishNameEveryCommandWithItsOptions)
{
    const auto zsh = manual::zshCompletion();
    const auto fish = manual::fishCompletion();

    for (const auto& row : cli::commandTable())
    {
        SCOPED_TRACE (row.name);

        // zsh: the command's case, up to its ";;".
        const auto start = zsh.find ("('" + std::string (row.name) + "')");
        // Fatal, because substr would throw if the command's case were not found.
        ASSERT_NE (start, std::string::npos);
        const auto block = zsh.substr (start, zsh.find (";;", start) - start);

        // fish: the lines of the command's condition.
        std::string lines;
        // The closing quote after the name keeps out the lines of a longer command name that
        // begins with it.
        for (const auto& line : outputLines (fish))
            if (line.find ("-n '__vx40ctl_is " + std::string (row.name) + "'") != std::string::npos)
                lines += line + "\n";

        for (const auto& option : row.options)
        {
            const std::string name = option.option->name;
            EXPECT_NE (block.find (name), std::string::npos) << "zsh: " << name;

            // fish takes options without their hyphens: "-o" becomes " -s o" and "--port" becomes
            // " -l port ", whose last blank keeps a longer option from matching.
            const auto fishSpelling = name.size() == 2 ? " -s " + name.substr (1) : " -l " + name.substr (2) + " ";
            EXPECT_NE (lines.find (fishSpelling), std::string::npos) << "fish: " << name;
        }
    }

    // Each shell reads its script without a complaint, where it is installed.
    for (const auto& [shellProgram, file] : { std::pair<std::string, std::string> { "/usr/bin/zsh", "_vx40ctl" },
                                              { "/usr/bin/fish", "vx40ctl.fish" },
                                              { "/bin/bash", "vx40ctl.bash" } })
    {
        if (! fs::exists (shellProgram))
            continue;

        ChildSetup setup;
        // With -n each of the three shells parses the script without running it.
        setup.arguments = { "-n", madeDirectory + "/" + file };
        const auto checked = runChild (shellProgram, setup);
        EXPECT_EQ (checked.exitStatus, 0) << shellProgram << ": " << checked.err;
        // A shell can print a warning and still exit with 0, so its error output must be empty
        // too.
        EXPECT_EQ (checked.err, "") << shellProgram;
    }
}

} // namespace vx40::test
