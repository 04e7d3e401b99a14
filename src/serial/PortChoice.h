#pragma once

// Which port to talk to: the rules the window's port chooser and vx40ctl share.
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

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vx40::serial
{

using Port = PortInfo;

/** True when `displayName` holds "AT PORT" (letter case as written). */
bool isAtPort (const std::wstring& displayName);

/** The ports as the window lists them: in display-name order, without empty names. */
std::vector<Port> shownPorts (const PortList& ports);

/** The pick on a fresh start with nothing remembered: the last shown port whose
    display name holds "AT PORT", else the first shown port; nothing when no
    port is shown. */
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

/**
    The port chosen in a list that follows the ports as they come and go.

    The choice is a port record, found again in every new list by its identity
    (a by-id path, or its USB identity), so a device that comes back under
    another name is still the chosen one. A chosen port that goes away stays
    chosen and is listed as unplugged ("VX40 AT PORT (ttyUSB0, unplugged)"): another device is never picked
    silently behind the operator's back, and a job on it fails saying the
    port is missing. Only while nothing is chosen does the list pick: the port
    used successfully last, else an "AT PORT", else the first port -- and a
    port taken only for being first gives way to an "AT PORT" that comes later.
    While a job runs the list keeps still; a list asked for meanwhile is taken
    when the job has ended.

    No GUI: the window shows entries() and hands the operator's picks to
    choose(); vx40ctl marks the same pick in its port table.
*/
class PortChoice
{
public:
    /** `rememberedIdentity`: the port used successfully in an earlier run
        (PortInfo::identity), or empty. */
    explicit PortChoice (std::wstring rememberedIdentity = {});

    /** Asks to take a fresh list. True when the caller may list the ports now
        and hand them to takeList(); false while a job holds the list (the list
        is then wanted again when the job ends). */
    bool askForList();

    /** The ports present now, as discovery lists them (display-name order). */
    void takeList (PortList ports);

    /** The texts to show, in order: each shown port's display name, then the
        chosen port's when it has gone, marked unplugged inside its name's
        last bracket ("Alpha (COM3, unplugged)"; " (unplugged)" appended to a
        name without one). */
    std::vector<std::wstring> entries() const;

    /** The entry of the chosen port; nothing while no port is chosen. */
    std::optional<std::size_t> chosenEntry() const;

    /** The operator picked entries()[entry]. Picking the unplugged entry changes nothing. */
    void choose (std::size_t entry);

    /** The chosen port, present or unplugged; null while none is. */
    const PortInfo* chosen() const noexcept   { return chosenPort.has_value() ? &*chosenPort : nullptr; }

    /** True when a port is chosen and is not in the list any more. */
    bool chosenIsUnplugged() const;

    /** A job on the chosen port succeeded: it becomes the port remembered.
        Returns its identity to keep for the next run; nothing when no port is
        chosen or the chosen one is unplugged. */
    std::optional<std::wstring> rememberChosen();

    const std::wstring& rememberedIdentity() const noexcept   { return remembered; }

    /** A job starts: until releaseAfterJob() no new list is taken. */
    void holdForJob() noexcept   { heldForJob = true; }

    /** The job has ended. True when a list was asked for meanwhile: list the ports now. */
    bool releaseAfterJob() noexcept;

private:
    PortList ports;                        // as listed last
    std::optional<PortInfo> chosenPort;    // also when unplugged
    bool onlyTheFirst = false;             // taken for being listed first, not chosen
    std::wstring remembered;
    bool heldForJob = false;
    bool listWanted = false;               // asked for while held
};

} // namespace vx40::serial
