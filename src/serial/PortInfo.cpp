/*
 * Gives a port record its lasting identity and makes a list of ports readable without two equal
 * names. identity() tries the most durable key first and falls back step by step to the port name.
 * orderAndTellApart() counts names, picks a tag for each clashing port, then renames, then sorts.
 */
#include "PortInfo.h"

#include <algorithm>
#include <cwchar>
#include <map>

namespace vx40::serial
{

std::wstring PortInfo::identity() const
{
    if (! stablePath.empty())
        return stablePath;

    if (usbVendorId.has_value() && usbProductId.has_value())
    {
        // Each id is 16 bits, so at most four hex digits: "usb:12ab:0042" is 13 characters and
        // fits with its terminator.
        wchar_t ids[32];
        std::swprintf (ids, 32, L"usb:%04x:%04x", static_cast<unsigned> (*usbVendorId), static_cast<unsigned> (*usbProductId));

        // Without a serial number two equal adapters cannot be told apart: the
        // port name decides then.
        if (serialNumber.empty())
            return std::wstring (ids) + L":" + portName;

        // Interfaces of one device share its serial number, so the interface number keeps their
        // identities apart.
        return std::wstring (ids) + L":" + serialNumber + L":" + std::to_wstring (interfaceNumber);
    }

    return portName;
}

bool PortInfo::operator== (const PortInfo& other) const
{
    return displayName == other.displayName && portName == other.portName && usbVendorId == other.usbVendorId
        && usbProductId == other.usbProductId && serialNumber == other.serialNumber
        && interfaceName == other.interfaceName && interfaceNumber == other.interfaceNumber
        && stablePath == other.stablePath;
}

void orderAndTellApart (PortList& ports)
{
    std::map<std::wstring, int> uses;
    for (const auto& port : ports)
        ++uses[port.displayName];

    // Tags are all chosen before any name changes: the count below compares display names, and
    // renaming the first of two twins early would hide it from the second.
    std::vector<std::wstring> tags (ports.size());

    for (std::size_t i = 0; i < ports.size(); ++i)
    {
        const auto& port = ports[i];

        if (port.displayName.empty() || uses[port.displayName] < 2)
            continue;

        // The serial number only helps when the others with this name have another one.
        const auto sameSerial = std::count_if (ports.begin(), ports.end(), [&] (const PortInfo& other)
        {
            return other.displayName == port.displayName && other.serialNumber == port.serialNumber;
        });

        // Two ports "A" with serials 1 and 2 become "A [1]" and "A [2]"; if both have serial 1,
        // both take their port names.
        tags[i] = ! port.serialNumber.empty() && sameSerial == 1 ? port.serialNumber : port.portName;
    }

    for (std::size_t i = 0; i < ports.size(); ++i)
        if (! tags[i].empty())
            ports[i].displayName += L" [" + tags[i] + L"]";

    // Sorting comes last because the tags are part of the names being ordered.
    std::stable_sort (ports.begin(), ports.end(), [] (const PortInfo& a, const PortInfo& b) { return a.displayName < b.displayName; });
}

} // namespace vx40::serial
