#pragma once

// The bytes of a device file (a phone-number list, a gong), as the device
// holds them or is to hold them. A type of its own rather than a
// std::string: a write once took a path where it now takes bytes, and the
// callers that still passed the path compiled and wrote the path to the
// device. A path (LocalPath) or a bare string no longer goes in its place.

#include <string>
#include <utility>

namespace vx40::jobs
{

struct DeviceBytes
{
    explicit DeviceBytes (std::string bytesToHold) : bytes (std::move (bytesToHold)) {}

    std::string bytes;
};

} // namespace vx40::jobs
