// The values that once went into each other's places as plain strings: a
// write that took bytes where it had taken a path still compiled for the
// callers that passed the path, and wrote the path to the device. These
// fail to compile, not to run, when the types become aliases again.

#include <jobs/FileValues.h>
#include <jobs/WriteResult.h>

#include <string>
#include <type_traits>

namespace
{
using vx40::jobs::DeviceBytes;
using vx40::jobs::LocalPath;
using vx40::jobs::WriteResult;

static_assert (! std::is_same_v<DeviceBytes, LocalPath>);
static_assert (! std::is_convertible_v<DeviceBytes, LocalPath>, "bytes are no path");
static_assert (! std::is_convertible_v<LocalPath, DeviceBytes>, "a path is no file's bytes");
static_assert (! std::is_convertible_v<const DeviceBytes&, const LocalPath&>);
static_assert (! std::is_convertible_v<const LocalPath&, const DeviceBytes&>);

// A bare string says neither which it is: it has to be named.
static_assert (! std::is_convertible_v<std::string, DeviceBytes>);
static_assert (! std::is_convertible_v<std::string, LocalPath>);
static_assert (! std::is_convertible_v<const char*, DeviceBytes>);
static_assert (! std::is_convertible_v<const char*, LocalPath>);
static_assert (! std::is_convertible_v<DeviceBytes, std::string>);
static_assert (! std::is_convertible_v<LocalPath, std::string>);

// Nor is a write's result a text that is empty when it worked.
static_assert (! std::is_convertible_v<std::string, WriteResult>);
static_assert (! std::is_convertible_v<WriteResult, std::string>);
static_assert (! std::is_convertible_v<WriteResult, bool>);
} // namespace
