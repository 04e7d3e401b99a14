/*
 * Words the causes of a failed open and moves what findOpenFailureDetails() finds into the
 * OpenError, whose cause describeOpenError() then appends after the failed step's text.
 */
#include "OpenFailureCause.h"

namespace vx40::serial
{

namespace causes
{

namespace
{
    std::string process (const ProcessRecord& p)
    {
        return p.name + " (process " + std::to_string (p.pid) + ")";
    }

    // ModemManager probes every new port that may be a modem with AT commands
    // and keeps it open meanwhile; the VX40's AT port looks like one.
    std::string modemManagerWayOut()
    {
        // A clause without capital or full stop, because inUse() joins it on after "; " or ": ".
        return std::string ("it takes ports that look like modems; the udev rule ") + modemManagerRuleName
             + " installed with this program keeps it away from the VX40 once the device is plugged in again";
    }
}

std::string inUse (const std::optional<ProcessRecord>& holder, const std::optional<ProcessRecord>& runningModemManager)
{
    // A holder that was seen settles it: runningModemManager is then ignored, so cutecom holding
    // the port brings no advice about ModemManager.
    if (holder.has_value())
    {
        auto text = "in use by " + process (*holder);

        if (holder->name == "ModemManager")
            text += "; " + modemManagerWayOut();

        return text;
    }

    // With no holder visible, a running ModemManager is only a suspect, hence "may be the one".
    if (runningModemManager.has_value())
        return "in use by another program; " + process (*runningModemManager)
             + " runs and may be the one: " + modemManagerWayOut();

    return "in use by another program";
}

std::string notSerialPort()
{
    return "not a serial port";
}

std::string tooManyOpenFiles()
{
    return "too many open files: no file descriptor is left for the port "
           "(the limit of open files is reached; ports at once take one each)";
}

} // namespace causes

std::string findOpenFailureCause (const std::string& path, OpenFailure reason, const ProcessTable& table)
{
    return findOpenFailureDetails (path, reason, table).text;
}

void addOpenFailureDetails (OpenError& error, const std::string& path)
{
    // The lookup depends on error.reason, so the caller must set that first.
    auto details = findOpenFailureDetails (path, error.reason);
    // All three fields are overwritten even when nothing was found, so no earlier cause or holder
    // lingers.
    error.cause = std::move (details.text);
    error.holder = std::move (details.holder);
    error.group = std::move (details.group);
}

} // namespace vx40::serial
