/*
 * Reads the environment on each call; a variable set but empty gives an empty string, not nothing.
 */
#include "PortDiscovery.h"

#include <cstdlib>

namespace vx40::serial
{

std::optional<std::string> portsOnlyUnder()
{
    if (const char* folder = std::getenv (portsOnlyUnderVariable))
        return std::string (folder);

    return std::nullopt;
}

} // namespace vx40::serial
