#pragma once

// Which port to talk to when nobody has said so.
//
// Modems with several serial interfaces name the one that takes AT commands
// "AT PORT" (in capitals), and so does the VX40: its port shows up as e.g.
// "VX40 AT PORT (ttyUSB2)". The window preselects such a port for an operator
// who can see the choice and change it; a script cannot, so the command line
// takes a port on its own only when exactly one port can be meant.
//
// Ports with an empty display name are never offered: the window cannot show
// them, so they are left out here as well.

#include "PortMap.h"

#include <optional>
#include <string>
#include <vector>

namespace portchoice
{

/** One entry of a PortMap. */
struct Port
{
    std::wstring displayName;
    std::wstring portName;   // the name under which it is opened (a device path, "COM5")

    bool operator== (const Port& other) const
    {
        return displayName == other.displayName && portName == other.portName;
    }
};

/** True when `displayName` holds "AT PORT" (letter case as written). */
bool isAtPort (const std::wstring& displayName);

/** The ports as the window lists them: in display-name order, without empty names. */
std::vector<Port> shownPorts (const PortMap& ports);

/** The window's preselection: the last shown port whose display name holds
    "AT PORT", else the first shown port; nothing when no port is shown. */
std::optional<Port> preselectedPort (const PortMap& ports);

/** The ports a script may mean without naming one: every shown "AT PORT",
    or, when there is none, every shown port. The port is only taken when the
    list holds exactly one. */
std::vector<Port> unnamedPortCandidates (const PortMap& ports);

/** The shown port whose display name is exactly `nameOrPath`, else the one whose
    port name is; nothing when neither is listed. */
std::optional<Port> findPort (const PortMap& ports, const std::wstring& nameOrPath);

} // namespace portchoice
