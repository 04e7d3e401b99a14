#pragma once

// The serial ports present on this machine.

#include "PortInfo.h"

#include <string>

namespace vx40::serial
{

/** The serial ports present now, in display-name order, every name different.
    Never throws; an empty list when none is found. */
PortList listPortInfos();

/** Where tools put links to ports without hardware (the device simulator's
    pseudo-terminal); empty where there is no such place. */
std::string virtualPortDirectory();

/** listPortInfos() with the places it looks in given: on Linux the sysfs tree and
    /dev under `rootDir` ("/" for the machine's own) and the links in
    `virtualPortDir` (empty for none). Tests hand in fixture trees here, so that
    no test depends on the ports of the machine it runs on. Windows asks SetupAPI
    and ignores both. */
PortList listPortInfosUnder (const std::string& rootDir, const std::string& virtualPortDir);

} // namespace vx40::serial
