#pragma once

// The serial port of this machine (a device path, "COM5"), one implementation
// per system: posix/SerialPortPosix.cpp, windows/SerialPortWindows.cpp.
// openSerialPort() comes here for every name that is no URL.

#include "SerialPort.h"

#include <memory>
#include <string>

namespace vx40::serial
{

std::unique_ptr<SerialPort> openLocalSerialPort (const std::wstring& name, OpenError& error);

} // namespace vx40::serial
