#pragma once

// The serial ports present on this machine.

#include "PortInfo.h"

#include <optional>
#include <string>

namespace vx40::serial
{

/** Set to a folder, this environment variable keeps a process (and the programs
    it starts, which inherit it) to the port links in that folder: listPortInfos()
    lists nothing else (no USB adapter, no UART, no link in /dev), the watcher
    watches nothing else, and virtualPortDirectory() is that folder, so that the
    device simulator links there too. The tests set it for everything they
    start, so that they list, open and write only the pseudo-terminals they made,
    whatever units are attached to the machine. Set but empty: no port at all.
    Windows has no port links: there it lists and watches nothing. */
inline constexpr const char* portsOnlyUnderVariable = "VX40_PORTS_ONLY_UNDER";

/** The folder VX40_PORTS_ONLY_UNDER names, or nothing when it is not set
    (then the machine's ports are discovered, as users run the program). */
std::optional<std::string> portsOnlyUnder();

/** The serial ports present now, in display-name order, every name different.
    Never throws; an empty list when none is found. */
PortList listPortInfos();

/** Where tools put links to ports without hardware (the device simulator's
    pseudo-terminal); empty where there is no such place. The folder of
    VX40_PORTS_ONLY_UNDER when that is set. */
std::string virtualPortDirectory();

/** listPortInfos() with the places it looks in given: on Linux the sysfs tree and
    /dev under `rootDir` ("/" for the machine's own) and the links in
    `virtualPortDir` (empty for none). Tests hand in fixture trees here, so that
    no test depends on the ports of the machine it runs on. Windows asks SetupAPI
    and ignores both. VX40_PORTS_ONLY_UNDER does not apply here: the places
    are the caller's. */
PortList listPortInfosUnder (const std::string& rootDir, const std::string& virtualPortDir);

} // namespace vx40::serial
