#pragma once

// The port a command talks to, and the port table of `vx40ctl ports`.

#include <jobs/DeviceRuns.h>
#include <serial/PortInfo.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vx40::cli
{

struct PortSelection
{
    std::wstring portName;   // what the jobs open; empty when `problem` says why there is none
    std::string problem;     // wrong usage, in lines without the program's name
};

/** The port named by --port (a listed display name, else a listed device path,
    else the text itself as the name to open), or without --port the one port
    a script may take (see serial/serial::PortChoice.h). */
PortSelection selectPort (const std::optional<std::string>& requested, const serial::PortList& ports);

struct TargetSelection
{
    std::vector<jobs::Target> targets;   // in the order given, each port once
    std::string problem;           // wrong usage, in lines without the program's name
};

/** The devices of a command: every --port given (see selectPort), or with --all
    every shown port whose name holds "AT PORT", or without either the one port
    a script may take. A port named twice (also by display name and by path) is
    taken once. */
TargetSelection selectTargets (const std::vector<std::string>& requested, bool all, const serial::PortList& ports);

/** The name of the file that a device's `deviceFile` is saved as in a folder of
    files from several devices: the port's identity made into a file name, then
    the device file, e.g. "usb-Orvek_VX40_0042-if02-port0-gong.mp3". */
std::string perDeviceFileName (const jobs::Target& target, const std::string& deviceFile);

/** The shown ports (as the window lists them), each with whether the window
    picks it on a fresh start (see serial::PortChoice). */
std::vector<std::pair<serial::PortInfo, bool>> shownPortsWithPick (const serial::PortList& ports);

/** One line per shown port: "* " for the port the window picks on a fresh start
    (see serial::PortChoice), else two blanks, then the display name, a tab, the device path. */
std::string portTable (const serial::PortList& ports);

} // namespace vx40::cli
