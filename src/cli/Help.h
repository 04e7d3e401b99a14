#pragma once

// What `vx40ctl --help` and `vx40ctl COMMAND --help` print.

#include "Arguments.h"

#include <string>

namespace vx40::cli
{

/** The help text of a command; Command::none gives the overview. */
std::string helpText (Command command);

} // namespace vx40::cli
