#pragma once

#include <string>

namespace vx40::protocol
{

/** True when `name` can go into an AT+FSOPEN command line as it is: not empty,
    no control characters (a CR or LF would end the command and start another
    one) and no ',' (which would change the open mode). */
bool isValidDeviceFileName (const std::string& name);

} // namespace vx40::protocol
