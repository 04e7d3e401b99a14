#include "UnitJobs.h"

#include <serial/SerialPort.h>
#include <serial/TextConversion.h>

namespace vx40::jobs
{

namespace
{
    IdentifyResult failed (Outcome outcome, std::string status)
    {
        return { { outcome, std::move (status), {} }, {} };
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
        return failed (Outcome::transferFailed,
                       "ERROR: couldn't identify the unit: no answer from the device on " + name + " (is it the VX40's port?)");
    }

    return { { Outcome::succeeded, "Unit identified", {} }, std::move (*identity) };
}

IdentifyResult identifyUnit (const std::wstring& portName)
{
    serial::OpenError error;
    const auto port = serial::openSerialPort (portName, error);

    if (port == nullptr)
        return failed (Outcome::portFailed, serial::describeOpenError (error));

    protocol::DeviceFileClient device (*port);
    return jobs::identifyUnit (device);   // (not protocol::identifyUnit, which the argument would also find)
}

} // namespace vx40::jobs
