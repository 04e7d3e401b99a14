#pragma once

// Why a port would not open, told the way the operator can act on it: who
// holds it, which group may use it, that it is no serial port at all. The
// operating system's error code alone says only "busy" or "permission
// denied"; the rest is looked up on this system at the moment of the failure.
//
// Linux reads its process table and the device file; Windows tells nothing
// beyond the kind of failure, as it names no holder of a port.

#include "SerialPort.h"

#include <optional>
#include <string>

namespace vx40::serial
{

/** Where processes are looked up: the real process table, or in tests a
    fixture tree laid out like it; and udev's record of each device (Linux),
    whose tags say who may use a port. */
struct ProcessTable
{
    std::string root = "/proc";
    long ownPid = 0;   // the process left out of every search; 0: this one
    std::string udevData = "/run/udev/data";   // one file a device: "c<major>:<minor>"
};

/** The process that holds `devicePath` (a port's path, or a link to one): the
    owner of a lock on it, else a process that has it open. This process is
    left out, and so is any that holds the other end of a pseudo-terminal (a
    device simulator, a test). Nothing when no holder can be seen: another
    user's processes hide what they hold. */
std::optional<ProcessRecord> findPortHolder (const std::string& devicePath, const ProcessTable& table = {});

/** A running process whose command name is exactly `name`. */
std::optional<ProcessRecord> findProcessNamed (const std::string& name, const ProcessTable& table = {});

/** What this system tells about a failed open: the text for the operator
    (OpenError::cause) and what it names as data (OpenError::holder, group). */
struct OpenFailureDetails
{
    std::string text;                      // empty when there is nothing to add to the reason's own text
    std::optional<ProcessRecord> holder;   // the holder of a busy port, when it can be seen
    std::string group;                     // the port's group, for a port this user may not open
};

/** The details of a failed open, found on this system at the moment of the failure. */
OpenFailureDetails findOpenFailureDetails (const std::string& path, OpenFailure reason, const ProcessTable& table = {});

/** findOpenFailureDetails' text alone. */
std::string findOpenFailureCause (const std::string& path, OpenFailure reason, const ProcessTable& table = {});

/** Fills in the error's cause, holder and group for `path`. */
void addOpenFailureDetails (OpenError& error, const std::string& path);

/** The texts of the causes every system can tell. */
namespace causes
{
    /** "in use by cutecom (process 4242)", or "in use by another program" when the
        holder cannot be seen; with the way out when ModemManager holds the port,
        or may hold it since it runs. */
    std::string inUse (const std::optional<ProcessRecord>& holder,
                       const std::optional<ProcessRecord>& runningModemManager);

    std::string notSerialPort();
}

/** The udev rule installed with the program that keeps ModemManager away from
    the VX40's AT port. */
inline constexpr const char* modemManagerRuleName = "70-vx40-configurator.rules";

} // namespace vx40::serial
