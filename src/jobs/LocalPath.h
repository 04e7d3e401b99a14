#pragma once

// The path of a local file (a gong to write, a list to save to, a unit
// bundle), as UTF-8. A type of its own rather than a std::string, so that a
// path cannot go where a file's bytes (DeviceBytes) are wanted, nor the
// bytes where the path is.

#include <string>
#include <utility>

namespace vx40::jobs
{

struct LocalPath
{
    explicit LocalPath (std::string utf8Path) : utf8 (std::move (utf8Path)) {}

    std::string utf8;
};

} // namespace vx40::jobs
