#pragma once

// What a job is given about files, each as a type of its own rather than a
// std::string: a write once took a file's bytes where it had taken a path,
// and the callers that still passed the path compiled, and wrote the path to
// the device. Neither type is made from a bare string without being named,
// nor goes in the other's place.

#include <string>
#include <utility>

namespace vx40::jobs
{

/** The bytes of a device file (a phone-number list, a gong), as the device
    holds them or is to hold them. */
struct DeviceBytes
{
    explicit DeviceBytes (std::string bytesToHold) : bytes (std::move (bytesToHold)) {}

    std::string bytes;
};

/** The path of a local file (a gong to write, a list to save to, a unit
    bundle), as UTF-8. */
struct LocalPath
{
    explicit LocalPath (std::string utf8Path) : utf8 (std::move (utf8Path)) {}

    std::string utf8;
};

} // namespace vx40::jobs
