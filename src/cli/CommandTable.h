#pragma once

// vx40ctl's commands, one row each: the name, the operand, the options it
// takes (each with what its value is), the help text and the function that
// runs it. The parser (Arguments.cpp), the dispatch (Commands.cpp), the help
// (Help.cpp) and, at build time, the manual page and the shell completions
// (tools/manual) are all made from these rows, so that a command or an option
// cannot be in one of them and missing from another.

#include "Arguments.h"

#include <jobs/DeviceRuns.h>

#include <string>
#include <vector>

namespace vx40::cli
{

/** What an option's value or a command's operand is: what the shells complete
    it with, and how the manual page names it. */
enum class ValueKind
{
    none,          // a flag, or a command without an operand
    port,          // a port as `vx40ctl ports` lists it: display name or device path
    deviceFile,    // a file name on the device (phone_numbers.txt)
    number,        // a count
    anyFile,       // a local file (or folder) of any kind
    listFile,      // a local phone-number list (any name; - for standard input)
    gongFile,      // a local MP3 file (.mp3), or a folder
    bundleFile,    // a unit bundle (.vx40unit)
};

/** An option as typed, whichever command it goes with. */
struct OptionSpec
{
    const char* name;        // "--output"
    const char* shortName;   // "-o"; nullptr when it has none
    bool takesValue;
    bool repeatable;         // may be given more than once (--port: one device each)
    const char* summary;     // what it does in a few words, for the shell completions

    /** Puts the value (empty for a flag) into the arguments; a message when
        the value is wrong, empty when it was taken. */
    std::string (*store) (Arguments&, const std::string& value);
};

/** Every option vx40ctl knows, --help and --version among them. */
const std::vector<OptionSpec>& allOptions();

/** The option of `word` ("-o" or "--output"); null for none. */
const OptionSpec* findOption (const std::string& word);

/** An option as one command takes it. */
struct CommandOption
{
    const OptionSpec* option;
    ValueKind value;         // ValueKind::none for a flag
    const char* valueName;   // as the help spells the value: "NAME|PATH"; "" for a flag
    std::string help;        // its lines under "Options:" in the command's help, as printed;
                             // empty when the text above the options describes it
};

/** How a command runs. */
enum class Runs
{
    alone,       // needs no device (gong-info, history, unit show, ports)
    onTargets,   // on the devices chosen with --port or --all (or the one there is)
};

/** One command. */
struct CommandSpec
{
    Command command;
    const char* name;              // as typed: "read-list", "unit show"
    ValueKind operand;             // ValueKind::none: takes no FILE
    const char* operandName;       // as the help spells it: "FILE|-"; "" without an operand
    std::vector<CommandOption> options;   // besides --help, in the order the help lists them

    const char* synopsis;          // its entry in the overview's command list, before the summary
    const char* summary;           // what it does, in a few words ("read the phone-number list")
    std::string usage;             // "Usage: ..." line(s) of its help
    std::string description;       // its help between the usage and "Options:"
    std::string notes;             // its help after the options (may be empty)
    bool endsWithOutcome;          // its help ends with the outcome paragraph shared by the device commands

    Runs runs;

    /** Runs the command: data on standard output, the outcome on standard
        error; returns the exit status. `targets` are the devices chosen for a
        command that runs on targets, empty for the others. */
    int (*run) (const Arguments&, const std::vector<jobs::Target>& targets);
};

/** The commands, in the order of the overview's list. */
const std::vector<CommandSpec>& commandTable();

/** The row of `command`; null for Command::none (and Command::unit, a group). */
const CommandSpec* findCommand (Command command);

/** The row named `name` ("read-list", "unit show"); null for none. */
const CommandSpec* findCommand (const std::string& name);

/** The option of `command` that `option` is; null when it does not take it. */
const CommandOption* findCommandOption (const CommandSpec& command, const OptionSpec& option);

/** The commands typed as two words begin with this one: "unit show", "unit save", ... */
extern const char* const unitCommandWord;

/** The options of the program as a whole, as the overview's help lists them:
    the device options that most commands take, --help and --version. */
std::string overviewOptionsHelp();

/** The paragraph on the outcome and the exit status that the device commands share. */
std::string outcomeHelp();

/** The overview's text before its command list, and after its options. */
std::string overviewDescription();
std::string overviewNotes();

/** The job log's place, as the first lines of a paragraph. */
std::string jobLogPlace();

} // namespace vx40::cli
