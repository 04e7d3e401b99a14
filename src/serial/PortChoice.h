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

#include "PortInfo.h"
#include "PortMap.h"

#include <optional>
#include <string>
#include <vector>

namespace portchoice
{

using Port = PortInfo;

/** True when `displayName` holds "AT PORT" (letter case as written). */
bool isAtPort (const std::wstring& displayName);

/** The ports as the window lists them: in display-name order, without empty names. */
std::vector<Port> shownPorts (const PortList& ports);

/** The window's preselection: the last shown port whose display name holds
    "AT PORT", else the first shown port; nothing when no port is shown. */
std::optional<Port> preselectedPort (const PortList& ports);

/** The ports a script may mean without naming one: every shown "AT PORT",
    or, when there is none, every shown port. The port is only taken when the
    list holds exactly one. */
std::vector<Port> unnamedPortCandidates (const PortList& ports);

/** The shown port whose display name is exactly `nameOrPath`, else the one whose
    port name or stable path is; nothing when none is listed. */
std::optional<Port> findPort (const PortList& ports, const std::wstring& nameOrPath);

/** The shown port with this identity (PortInfo::identity), e.g. a port remembered
    from an earlier run that now has another name; nothing when it is not there. */
std::optional<Port> findByIdentity (const PortList& ports, const std::wstring& identity);

/** A port list made from display name -> port name pairs (no hardware details). */
PortList fromPortMap (const PortMap& ports);

} // namespace portchoice
