// The one place that picks a port's transport, by its name's scheme: a URL is
// a network port, anything else a port of this machine.

#include "LocalSerialPort.h"
#include "NetworkSerialPort.h"
#include "PortUrl.h"
#include "SerialPort.h"

namespace vx40::serial
{

std::unique_ptr<SerialPort> openSerialPort (const std::wstring& name, OpenError& error)
{
    const auto parsed = parsePortName (name);

    switch (parsed.kind)
    {
        case ParsedPortName::Kind::device:
            return openLocalSerialPort (name, error);

        case ParsedPortName::Kind::network:
            return openNetworkPort (parsed.address, name, error);

        case ParsedPortName::Kind::invalid:
            break;
    }

    // Refused before anything is opened or looked up.
    error = OpenError { OpenFailure::invalidPortName, OpenStep::open, 0, parsed.problem };
    return nullptr;
}

} // namespace vx40::serial
