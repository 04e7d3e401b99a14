#include "UnitJobs.h"

#include <serial/SerialPort.h>
#include <serial/TextConversion.h>

namespace vx40::jobs
{

namespace
{
    IdentifyResult failed (Outcome outcome, Cause cause, std::string status)
    {
        JobResult job { outcome, std::move (status), {} };
        job.cause = cause;
        return { std::move (job), {} };
    }
}

IdentifyResult identifyUnit (protocol::DeviceFileClient& device)
{
    auto identity = protocol::identifyUnit (device);

    if (! identity.has_value())
    {
        std::string name;
        if (! serial::text::wideToUtf8 (device.portName(), name) || name.empty())
            name = "this port";

        // The words every other job uses for silence: the technician should look at the port.
        return failed (Outcome::transferFailed, Cause::noAnswer,
                       "ERROR: couldn't identify the unit: no answer from the device on " + name + " (is it the VX40's port?)");
    }

    return { { Outcome::succeeded, "Unit identified", {} }, std::move (*identity) };
}

IdentifyResult identifyUnit (const std::wstring& portName)
{
    serial::OpenError error;
    const auto port = serial::openSerialPort (portName, error);

    if (port == nullptr)
        return { portFailed (error), {} };

    protocol::DeviceFileClient device (*port);
    return jobs::identifyUnit (device);   // (not protocol::identifyUnit, which the argument would also find)
}

} // namespace vx40::jobs
