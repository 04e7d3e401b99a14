#pragma once

// One serial port as the port list shows it, with what is known of the
// hardware behind it. The same record on every platform; fields the platform
// cannot tell stay empty.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vx40::serial
{

struct PortInfo
{
    std::wstring displayName;     // as the list shows it, e.g. "VX40 AT PORT (ttyUSB2)"
    std::wstring portName;        // what it is opened by: "/dev/ttyUSB2", a link's path, "COM5"

    // USB adapters and the VX40's own USB port:
    std::optional<uint16_t> usbVendorId;
    std::optional<uint16_t> usbProductId;
    std::wstring serialNumber;    // the USB device's serial number string
    std::wstring interfaceName;   // the USB interface's own name ("AT PORT", "Data Interface")
    int interfaceNumber = -1;

    // A path that names this device wherever it is plugged in, e.g.
    // /dev/serial/by-id/usb-Orvek_VX40_0042-if02-port0 (Linux).
    std::wstring stablePath;

    /** What stays the same when the port comes back under another name
        (ttyUSB0 -> ttyUSB1): the stable path, else the USB identity with its
        serial number and interface, else the port name. */
    std::wstring identity() const;

    bool operator== (const PortInfo& other) const;
};

using PortList = std::vector<PortInfo>;

/** Puts the ports into display-name order (code unit by code unit, as the list
    shows them) and makes every display name different: ports that would show
    the same name each get their serial number, or else their port name, in
    square brackets after it. */
void orderAndTellApart (PortList& ports);

} // namespace vx40::serial
