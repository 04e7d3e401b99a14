#include "DeviceFileName.h"

#include <algorithm>

namespace vx40::protocol
{

bool isValidDeviceFileName (const std::string& name)
{
    return ! name.empty()
        && std::none_of (name.begin(), name.end(), [] (char c)
           {
               // Where char is signed, 0xC3 is -61 and would count as below 0x20, refusing UTF-8
               // names.
               const auto byte = static_cast<unsigned char> (c);
               return byte < 0x20 || byte == 0x7F || c == ',';
           });
}

} // namespace vx40::protocol
