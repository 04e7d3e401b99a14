#pragma once

// vx40ctl's completions for bash, zsh and fish, made from its command table:
// the commands, each command's options, the files an option or operand takes
// (.mp3 for gongs, .vx40unit for bundles) and, for --port, the ports that
// `vx40ctl ports` lists, by display name and by device path.

#include <string>

namespace vx40::manual
{

std::string bashCompletion();
std::string zshCompletion();
std::string fishCompletion();

} // namespace vx40::manual
