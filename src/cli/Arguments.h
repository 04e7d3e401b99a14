#pragma once

// The command line of vx40ctl, taken apart and checked before anything
// reaches the device: a command, its options and its one operand.

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vx40::cli
{

enum class Command
{
    none,        // only --help or --version
    ports,
    readList,
    writeList,
    writeGong,
    saveGong,
    gongInfo,
    history,
    identify,    // the unit's maker, model, firmware and serial number
    unitShow,    // "unit show FILE": what a .vx40unit bundle holds
    unitSave,    // "unit save -o FILE --port P": a unit's identity and files into a bundle
    unitApply,   // "unit apply FILE": a bundle's files onto every unit chosen
    unit         // "unit --help": the unit commands as a group, only to describe them
};

/** The command's name as typed, e.g. "read-list" or "unit show" ("unit" for the
    group); "" for Command::none. */
const char* commandName (Command command);

struct Arguments
{
    Command command = Command::none;
    bool help = false;
    bool version = false;
    std::vector<std::string> ports;           // --port, once or more: display names or device paths (UTF-8)
    bool all = false;                         // --all: every port whose name holds "AT PORT"
    std::optional<std::string> deviceFile;    // --file: the list's file on the device
    std::optional<std::string> output;        // -o/--output: where read-list and save-gong put what they read
                                              // (see Destinations.h)
    bool second = false;                      // --second: gongR.mp3 instead of gong.mp3
    bool force = false;                       // --force: write a gong that does not pass the MP3 check,
                                              // or a list that holds no number
    bool verify = false;                      // --verify: read the written gong back and compare
    bool noVerify = false;                    // --no-verify: unit apply does not read the files back
    bool anyModel = false;                    // --any-model: unit apply also to a unit of another or no model
    bool dryRun = false;                      // --dry-run: unit apply identifies the units and writes nothing
    bool json = false;                        // --json: one JSON object per device (or gong) on standard output
    std::optional<std::string> file;          // the operand: FILE ("-": standard input for write-list,
                                              // standard output for save-gong); never empty
    std::optional<std::size_t> historyCount;  // -n of history: how many jobs
};

/** Wrong usage, told in one line without the program's name. */
struct UsageError
{
    std::string message;
    Command command = Command::none;   // for the pointer to the right --help
};

/** Options may stand before or after the command; "--" ends the options, so
    that a file named "-x" can be given. Values follow their option, as the
    next argument or after '='. With --help, a missing operand is no error.
    "help [COMMAND]" as the first word is "[COMMAND] --help". The commands and
    the options each takes come from the command table (CommandTable.h). */
std::variant<Arguments, UsageError> parseArguments (const std::vector<std::string>& arguments);

} // namespace vx40::cli
