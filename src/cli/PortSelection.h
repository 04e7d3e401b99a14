#pragma once

// The port a command talks to, and the port table of `vx40ctl ports`.

#include <serial/PortInfo.h>

#include <optional>
#include <string>

namespace vx40ctl
{

struct PortSelection
{
    std::wstring portName;   // what the jobs open; empty when `problem` says why there is none
    std::string problem;     // wrong usage, in lines without the program's name
};

/** The port named by --port (a listed display name, else a listed device path,
    else the text itself as the name to open), or without --port the one port
    a script may take (see serial/PortChoice.h). */
PortSelection selectPort (const std::optional<std::string>& requested, const PortList& ports);

/** One line per shown port: "* " for the port the window picks on a fresh start
    (see PortChoice), else two blanks, then the display name, a tab, the device path. */
std::string portTable (const PortList& ports);

} // namespace vx40ctl
