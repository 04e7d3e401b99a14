#pragma once

// What `vx40ctl --help` and `vx40ctl COMMAND --help` print, made from the
// command table (CommandTable.h).

#include "Arguments.h"
#include "CommandTable.h"

#include <string>

namespace vx40::cli
{

/** The help text of a command; Command::none gives the overview, Command::unit
    the list of the unit commands. */
std::string helpText (Command command);

/** The lines under "Options:" in a command's help: those of each option it
    lists there, in the row's order; empty for a command whose text says all. */
std::string optionLines (const CommandSpec& row);

/** A command's help: its usage, its text, the options it takes, its notes. */
std::string helpText (const CommandSpec& row);

/** An entry of a list of commands as the overview has it: the command's
    synopsis and, from the 33rd column (or on a line of its own), its summary. */
std::string commandListLine (const CommandSpec& row);

} // namespace vx40::cli
