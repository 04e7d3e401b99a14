#pragma once

// Port lists as port discovery hands them over, made up for tests: no test
// depends on the serial ports of the machine it runs on.

#include <serial/PortInfo.h>

#include <initializer_list>
#include <map>
#include <string>
#include <utility>

namespace vx40::test
{

/** A port that is known by its names alone (no USB details, no stable path). */
inline serial::PortInfo namedPort (const std::wstring& displayName, const std::wstring& portName)
{
    serial::PortInfo port;
    port.displayName = displayName;
    port.portName = portName;
    return port;
}

/** Display name -> port name pairs, in the order given (discovery's order is
    that of the display names: give them so). */
inline serial::PortList namedPorts (std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> ports)
{
    serial::PortList list;

    for (const auto& [displayName, portName] : ports)
        list.push_back (namedPort (displayName, portName));

    return list;
}

/** Display name -> port name of each port, for comparing a whole list at a glance. */
using PortNames = std::map<std::wstring, std::wstring>;

inline PortNames portNames (const serial::PortList& ports)
{
    PortNames names;

    for (const auto& port : ports)
        names[port.displayName] = port.portName;

    return names;
}

} // namespace vx40::test
