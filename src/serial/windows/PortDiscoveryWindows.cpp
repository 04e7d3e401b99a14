// The serial ports present, from the device-setup database.
//
// Every present device of the ports class (COM ports of all kinds: on-board
// UARTs, USB adapters, the VX40's own USB port) is listed under its friendly
// name, e.g. "USB Serial Device (COM7)". The name to open comes from the
// "PortName" value in the device's hardware key. COM1 to COM9 open by that
// name; from COM10 on, CreateFileW needs the device namespace prefix "\\.\",
// so every name longer than four characters gets it.

#include "serial/PortDiscovery.h"

#include <windows.h>

#include <initguid.h>   // before devguid.h, so that GUID_DEVCLASS_PORTS is defined here
#include <devguid.h>
#include <setupapi.h>

#include <cwchar>

namespace vx40::serial
{

namespace
{
    // Both names are read into 512 bytes (256 UTF-16 units with the NUL).
    constexpr DWORD nameBufferBytes = 512;
    constexpr DWORD nameBufferUnits = nameBufferBytes / sizeof (wchar_t);

    // One unit more than the calls may fill, always zero: a name that fills
    // the whole buffer still ends in a NUL here.
    using NameBuffer = wchar_t[nameBufferUnits + 1];

    /** The port name of one device, or false when its key or value is not there. */
    bool readPortName (HDEVINFO devices, SP_DEVINFO_DATA& device, std::wstring& portName)
    {
        const HKEY key = ::SetupDiOpenDevRegKey (devices, &device, DICS_FLAG_GLOBAL, 0,
                                                 DIREG_DEV, KEY_QUERY_VALUE);
        if (key == INVALID_HANDLE_VALUE)
            return false;

        NameBuffer value {};
        DWORD size = nameBufferBytes;
        const LONG result = ::RegQueryValueExW (key, L"PortName", nullptr, nullptr,
                                                reinterpret_cast<BYTE*> (value), &size);
        if (result != ERROR_SUCCESS)
        {
            ::RegCloseKey (key);
            return false;
        }

        // The byte count of a string value need not be even, nor include the
        // NUL. Round it down to whole units and end the string there; a value
        // that filled the whole buffer keeps its first 255 units.
        size &= ~static_cast<DWORD> (1);
        if (size >= nameBufferBytes)
            size = nameBufferBytes - sizeof (wchar_t);

        value[size / sizeof (wchar_t)] = L'\0';
        portName.assign (value, std::wcslen (value));

        if (portName.size() > 4)
            portName.insert (0, L"\\\\.\\");

        ::RegCloseKey (key);
        return true;
    }
}

namespace
{
    /** "USB\VID_1234&PID_5678&MI_02" (the first hardware ID of a USB port): the
        vendor and product ID and the interface number. Windows keeps a device's
        COM number across replugging, so the port name itself is stable here. */
    void readUsbIds (HDEVINFO devices, SP_DEVINFO_DATA& device, PortInfo& port)
    {
        NameBuffer hardwareId {};
        if (! ::SetupDiGetDeviceRegistryPropertyW (devices, &device, SPDRP_HARDWAREID, nullptr,
                                                   reinterpret_cast<BYTE*> (hardwareId), nameBufferBytes, nullptr))
            return;

        const std::wstring id (hardwareId, std::wcslen (hardwareId));
        const auto hexAfter = [&id] (const wchar_t* key) -> long
        {
            const auto at = id.find (key);
            return at == std::wstring::npos ? -1 : std::wcstol (id.c_str() + at + std::wcslen (key), nullptr, 16);
        };

        const auto vendor = hexAfter (L"VID_");
        const auto product = hexAfter (L"PID_");

        if (vendor >= 0 && vendor <= 0xFFFF && product >= 0 && product <= 0xFFFF)
        {
            port.usbVendorId = static_cast<uint16_t> (vendor);
            port.usbProductId = static_cast<uint16_t> (product);
            port.interfaceNumber = static_cast<int> (hexAfter (L"MI_"));
        }
    }
}

std::string virtualPortDirectory()
{
    if (const auto onlyFolder = portsOnlyUnder())
        return *onlyFolder;

    return {};   // virtual ports are Linux pseudo-terminals
}

PortList listPortInfos()
{
    PortList ports;

    // The tests' switch (VX40_PORTS_ONLY_UNDER) keeps to port links in a folder,
    // which Windows does not have: none of the machine's COM ports.
    if (portsOnlyUnder())
        return ports;

    const HDEVINFO devices = ::SetupDiGetClassDevsW (&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE)
        return ports;

    for (DWORD index = 0;; ++index)
    {
        SP_DEVINFO_DATA device {};
        device.cbSize = sizeof (SP_DEVINFO_DATA);

        if (! ::SetupDiEnumDeviceInfo (devices, index, &device))
            break;

        NameBuffer friendlyName {};
        if (! ::SetupDiGetDeviceRegistryPropertyW (devices, &device, SPDRP_FRIENDLYNAME, nullptr,
                                                   reinterpret_cast<BYTE*> (friendlyName),
                                                   nameBufferBytes, nullptr))
            continue;

        std::wstring portName;
        if (! readPortName (devices, device, portName))
            continue;

        PortInfo port;
        port.displayName.assign (friendlyName, std::wcslen (friendlyName));
        port.portName = portName;
        readUsbIds (devices, device, port);
        ports.push_back (std::move (port));
    }

    ::SetupDiDestroyDeviceInfoList (devices);
    orderAndTellApart (ports);
    return ports;
}

PortList listPortInfosUnder (const std::string&, const std::string&)
{
    // SetupAPI has no tree to point elsewhere: the machine's own ports.
    return listPortInfos();
}

} // namespace vx40::serial
