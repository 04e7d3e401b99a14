#include "UnitJobs.h"

#include <serial/SerialPort.h>
#include <serial/TextConversion.h>

namespace vx40::jobs
{

namespace
{
    IdentifyResult failed (::vx40jobs::Outcome outcome, std::string status)
    {
        return { { outcome, std::move (status), {} }, {} };
    }
}

IdentifyResult identifyUnit (::DeviceFileClient& device)
{
    auto identity = protocol::identifyUnit (device);

    if (! identity.has_value())
    {
        std::string name;
        if (! ::serialports::text::wideToUtf8 (device.portName(), name) || name.empty())
            name = "this port";

        // The words every other job uses for silence: the technician should look at the port.
        return failed (::vx40jobs::Outcome::transferFailed,
                       "ERROR: couldn't identify the unit: no answer from the device on " + name + " (is it the VX40's port?)");
    }

    return { { ::vx40jobs::Outcome::succeeded, "Unit identified", {} }, std::move (*identity) };
}

IdentifyResult identifyUnit (const std::wstring& portName)
{
    ::OpenError error;
    const auto port = ::openSerialPort (portName, error);

    if (port == nullptr)
        return failed (::vx40jobs::Outcome::portFailed, ::describeOpenError (error));

    ::DeviceFileClient device (*port);
    return identifyUnit (device);
}

} // namespace vx40::jobs
