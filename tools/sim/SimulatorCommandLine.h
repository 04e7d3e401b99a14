#pragma once

// vx40-sim's options, one row each: its name, its value, its help lines and
// what it sets. The parser, `vx40-sim --help` and the manual page
// (tools/manual) are made from these rows.

#include "DeviceSimulator.h"

#include <optional>
#include <string>
#include <vector>

namespace vx40::sim
{

/** What the command line asks of the simulator. */
struct SimulatorCommandLine
{
    SimulatorOptions options;
    std::optional<std::string> strayLine;   // framed by CR LF
};

struct SimulatorOption
{
    const char* name;          // "--late-ms"
    const char* alias;         // "--delay-ms"; nullptr when it has none
    const char* valueName;     // "N"
    std::string help;          // its lines in the help (see optionHelp); empty when
                               // the option before describes it too (--model with --maker)

    /** Takes the value; false when it is not one the option takes. */
    bool (*apply) (SimulatorCommandLine&, const std::string& value);
};

/** Every option, in the order the help lists them (--help aside). */
const std::vector<SimulatorOption>& simulatorOptions();

/** The option `word` names (by its name or alias); null for none. */
const SimulatorOption* findSimulatorOption (const std::string& word);

/** An option's help lines as printed, `portFolder` named where the help
    names the virtual-port folder. */
std::string optionHelp (const SimulatorOption& option, const std::string& portFolder);

/** The synopsis lines, "usage: vx40-sim --dir DIR ..." */
std::string simulatorSynopsis();

/** What the simulator does, in a line. */
std::string simulatorSummary();

/** The paragraph after the options: the faults by name, the dropped line. */
std::string simulatorNotes();

/** `vx40-sim --help`: the synopsis, the summary, the options and the notes. */
std::string simulatorUsage();

} // namespace vx40::sim
