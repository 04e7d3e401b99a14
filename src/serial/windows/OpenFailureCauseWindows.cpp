// The cause of a failed open on Windows. A COM port is opened without sharing
// by every program, and Windows names no holder of a handle to it: a port
// in use can only be said to be in use.

#include "serial/OpenFailureCause.h"

namespace vx40::serial
{

std::optional<ProcessRecord> findPortHolder (const std::string&, const ProcessTable&)
{
    return std::nullopt;
}

std::optional<ProcessRecord> findProcessNamed (const std::string&, const ProcessTable&)
{
    return std::nullopt;
}

OpenFailureDetails findOpenFailureDetails (const std::string&, OpenFailure reason, const ProcessTable&)
{
    switch (reason)
    {
        case OpenFailure::busy:          return { causes::inUse (std::nullopt, std::nullopt), std::nullopt, {} };
        case OpenFailure::notSerialPort: return { causes::notSerialPort(), std::nullopt, {} };
        case OpenFailure::tooManyOpenFiles: return { causes::tooManyOpenFiles(), std::nullopt, {} };
        default:                         return {};
    }
}

} // namespace vx40::serial
