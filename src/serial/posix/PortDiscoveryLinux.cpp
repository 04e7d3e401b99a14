// Finding the serial ports of a Linux machine.
//
// Real ports come from sysfs (/sys/class/tty): no udev daemon is needed.
// Each is shown like a Windows friendly name, "<USB product> <USB interface>
// (<kernel name>)" for USB adapters and "Serial Port (<kernel name>)" for the
// others, and opened as /dev/<kernel name>. USB ports carry their vendor and
// product ID, serial number and interface from sysfs, and the udev link in
// <root>/dev/serial/by-id that points at them as their stable path.
//
// Ports without hardware (the VX40 device simulator, a socat null-modem pair)
// run on pseudo-terminals, which nothing lists. They become pickable through a
// symlink to the pseudo-terminal: one directly in /dev (what
// `socat pty,link=/dev/ttyV0 ...` makes), or one in virtualPortDirectory(),
// where the simulator puts its link without needing root. Such a link is shown
// as its file name with '_' as a blank, then " (virtual)", so the link
// "VX40_AT_PORT" appears as "VX40 AT PORT (virtual)", and is opened through
// the link's own path.
//
// A link counts as a virtual port when its target (taken relative to the
// link's directory when it is relative) is /dev/pts/<number>, and that
// pseudo-terminal exists under the root: a link left behind by a simulator
// that has stopped is not listed. Several links to the same pseudo-terminal
// are one device and listed once.
//
// The virtual-port directory ("$XDG_RUNTIME_DIR/vx40-ports" when
// XDG_RUNTIME_DIR is set and not empty, else "/tmp/vx40-ports-<uid>"; not
// created here) is looked in only when it is private to this user: a real
// directory (not a symlink) owned by the effective user, writable by nobody
// else (the simulator makes it with mode 0700). Otherwise nothing is listed
// from it. A link in it counts only when its pseudo-terminal belongs to the
// effective user too. Links in /dev are taken whoever owns the terminal, as
// only root can put them there.
//
// With VX40_PORTS_ONLY_UNDER set (the tests set it), only the links in the
// folder it names are listed, by the rules of the virtual-port directory.
//
// Whatever cannot be read is skipped: listing never throws.

#include "serial/PortDiscovery.h"

#include "serial/TextConversion.h"

#include <algorithm>
#include <optional>
#include <set>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx40::serial
{

namespace
{
    // Plain POSIX calls throughout: nothing here may throw for a file that
    // vanishes or cannot be read while we look (devices come and go).

    std::string joinPath (const std::string& directory, const std::string& name)
    {
        if (directory.empty())
            return name;

        if (directory.back() == '/')
            return directory + name;

        return directory + "/" + name;
    }

    /** `absolutePath` (which begins with '/') as seen inside `rootDir`. */
    std::string underRoot (const std::string& rootDir, const std::string& absolutePath)
    {
        auto root = rootDir;
        while (! root.empty() && root.back() == '/')
            root.pop_back();

        return root + absolutePath;
    }

    bool exists (const std::string& path)
    {
        struct stat info {};
        return ::stat (path.c_str(), &info) == 0;
    }

    bool isSymlink (const std::string& path)
    {
        struct stat info {};
        return ::lstat (path.c_str(), &info) == 0 && S_ISLNK (info.st_mode);
    }

    bool readLinkText (const std::string& path, std::string& target)
    {
        char buffer[PATH_MAX];
        const auto length = ::readlink (path.c_str(), buffer, sizeof (buffer));

        if (length < 0 || static_cast<std::size_t> (length) >= sizeof (buffer))
            return false;

        target.assign (buffer, static_cast<std::size_t> (length));
        return true;
    }

    bool canonicalPath (const std::string& path, std::string& resolved)
    {
        char* result = ::realpath (path.c_str(), nullptr);

        if (result == nullptr)
            return false;

        resolved = result;
        std::free (result);
        return true;
    }

    std::string trimmed (const std::string& s)
    {
        const auto isBlank = [] (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0'; };

        auto begin = s.begin();
        auto end = s.end();

        while (begin != end && isBlank (*begin))  ++begin;
        while (end != begin && isBlank (end[-1])) --end;

        return std::string (begin, end);
    }

    /** The first line of a small text file such as a sysfs attribute, without
        surrounding blanks; empty when it cannot be read. */
    std::string readAttribute (const std::string& path)
    {
        const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);

        if (fd < 0)
            return {};

        char buffer[1024];
        std::string content;

        for (;;)
        {
            const auto n = ::read (fd, buffer, sizeof (buffer));

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
                break;

            content.append (buffer, static_cast<std::size_t> (n));

            if (content.size() >= 4096 || content.find ('\n') != std::string::npos)
                break;
        }

        ::close (fd);
        return trimmed (content.substr (0, content.find ('\n')));
    }

    /** The names in a directory, sorted, without "." and "..", and without
        hidden entries. Empty when it cannot be read. */
    std::vector<std::string> directoryEntries (const std::string& path)
    {
        std::vector<std::string> names;

        if (DIR* dir = ::opendir (path.c_str()))
        {
            while (const dirent* entry = ::readdir (dir))
                if (entry->d_name[0] != '.')
                    names.emplace_back (entry->d_name);

            ::closedir (dir);
        }

        std::sort (names.begin(), names.end());
        return names;
    }

    std::string parentOf (const std::string& path)
    {
        const auto slash = path.find_last_of ('/');
        return slash == std::string::npos || slash == 0 ? std::string ("/") : path.substr (0, slash);
    }

    /** An absolute path with "." and ".." steps and doubled slashes removed,
        without touching the file system. */
    std::string lexicallyNormal (const std::string& absolutePath)
    {
        std::vector<std::string> parts;
        std::size_t start = 0;

        while (start <= absolutePath.size())
        {
            auto end = absolutePath.find ('/', start);
            if (end == std::string::npos)
                end = absolutePath.size();

            const auto part = absolutePath.substr (start, end - start);

            if (part == "..")
            {
                if (! parts.empty())
                    parts.pop_back();
            }
            else if (! part.empty() && part != ".")
            {
                parts.push_back (part);
            }

            start = end + 1;
        }

        std::string result;
        for (const auto& part : parts)
            result += "/" + part;

        return result.empty() ? std::string ("/") : result;
    }

    bool isNumber (const std::string& s)
    {
        return ! s.empty() && std::all_of (s.begin(), s.end(), [] (char c) { return c >= '0' && c <= '9'; });
    }

    bool startsWith (const std::string& s, const std::string& prefix)
    {
        return s.compare (0, prefix.size(), prefix) == 0;
    }

    PortInfo& addEntry (PortList& ports, const std::string& displayName, const std::string& portName)
    {
        PortInfo port;
        port.displayName = text::utf8ToWide (displayName);
        port.portName = text::utf8ToWide (portName);
        ports.push_back (std::move (port));
        return ports.back();
    }

    std::optional<uint16_t> hexAttribute (const std::string& path)
    {
        const auto text = readAttribute (path);
        char* end = nullptr;
        const auto value = std::strtoul (text.c_str(), &end, 16);

        if (text.empty() || end == nullptr || *end != '\0' || value > 0xFFFF)
            return std::nullopt;

        return static_cast<uint16_t> (value);
    }

    /** The links of <rootDir>/dev/serial/by-id (made by udev; named after the
        USB device's vendor, product, serial number and interface), by the
        device node they point at: the names that stay when ttyUSB0 comes back
        as ttyUSB1. */
    std::vector<std::pair<std::string, std::string>> stableLinks (const std::string& rootDir)
    {
        std::vector<std::pair<std::string, std::string>> links;
        const auto byId = underRoot (rootDir, "/dev/serial/by-id");

        for (const auto& name : directoryEntries (byId))
        {
            std::string target;
            if (! readLinkText (joinPath (byId, name), target) || target.empty())
                continue;

            const auto node = lexicallyNormal (target[0] == '/' ? target : joinPath ("/dev/serial/by-id", target));
            links.emplace_back (node, joinPath ("/dev/serial/by-id", name));
        }

        return links;
    }

    //==========================================================================
    /** What the USB device and interface behind a tty say of themselves. */
    struct UsbDetails
    {
        std::string name;   // the USB part of the friendly name; empty when not on USB
        std::optional<uint16_t> vendorId, productId;
        std::string serialNumber, interfaceName;
        int interfaceNumber = -1;
    };

    /** The USB details of a tty, or none when the device is not on USB.
        Climbs from the tty's device directory to the USB device (the first
        directory with idVendor and idProduct); the directory just below it on
        the way is the USB interface, whose own string names the function of a
        multi-port adapter or modem ("AT PORT", "Data Interface"...). */
    UsbDetails usbDetails (const std::string& devicePath, const std::string& sysfsTop)
    {
        std::string directory = devicePath;
        std::string interfaceDirectory;

        while (startsWith (directory, sysfsTop + "/") && directory.size() > sysfsTop.size() + 1)
        {
            if (exists (joinPath (directory, "idVendor")) && exists (joinPath (directory, "idProduct")))
            {
                auto name = readAttribute (joinPath (directory, "product"));

                if (name.empty())
                    name = readAttribute (joinPath (directory, "manufacturer"));

                if (name.empty())
                    name = "USB Serial Device";

                UsbDetails usb;
                usb.vendorId = hexAttribute (joinPath (directory, "idVendor"));
                usb.productId = hexAttribute (joinPath (directory, "idProduct"));
                usb.serialNumber = readAttribute (joinPath (directory, "serial"));

                if (! interfaceDirectory.empty())
                {
                    usb.interfaceName = readAttribute (joinPath (interfaceDirectory, "interface"));

                    if (const auto number = hexAttribute (joinPath (interfaceDirectory, "bInterfaceNumber")))
                        usb.interfaceNumber = *number;

                    if (! usb.interfaceName.empty() && usb.interfaceName != name)
                        name += " " + usb.interfaceName;
                }

                usb.name = name;
                return usb;
            }

            interfaceDirectory = directory;
            directory = parentOf (directory);
        }

        return {};
    }

    bool isGhostOrUnknownUart (const std::string& ttyEntry, const std::string& kernelName)
    {
        // The serial core reports a port without a UART as type 0 (PORT_UNKNOWN).
        // The 8250 driver makes ttyS0..ttySn on every PC whether a UART is
        // there or not, so a ttyS must show a known type to count.
        const auto type = readAttribute (joinPath (ttyEntry, "type"));

        if (type.empty())
            return startsWith (kernelName, "ttyS");

        return isNumber (type) && std::strtol (type.c_str(), nullptr, 10) == 0;
    }

    void addRealPorts (PortList& ports, const std::string& rootDir)
    {
        const auto byId = stableLinks (rootDir);

        const auto classDirectory = underRoot (rootDir, "/sys/class/tty");

        std::string sysfsTop;
        if (! canonicalPath (underRoot (rootDir, "/sys"), sysfsTop))
            return;

        for (const auto& kernelName : directoryEntries (classDirectory))
        {
            const auto entry = joinPath (classDirectory, kernelName);

            // Consoles, pseudo-terminals and the like live under devices/virtual.
            std::string target;
            if (readLinkText (entry, target) && target.find ("/virtual/") != std::string::npos)
                continue;

            std::string devicePath;
            if (! canonicalPath (joinPath (entry, "device"), devicePath))
                continue;

            if (isGhostOrUnknownUart (entry, kernelName))
                continue;

            const auto usb = usbDetails (devicePath, sysfsTop);
            const auto friendlyName = usb.name.empty() ? std::string ("Serial Port") : usb.name;
            const auto node = "/dev/" + kernelName;

            auto& port = addEntry (ports, friendlyName + " (" + kernelName + ")", node);
            port.usbVendorId = usb.vendorId;
            port.usbProductId = usb.productId;
            port.serialNumber = text::utf8ToWide (usb.serialNumber);
            port.interfaceName = text::utf8ToWide (usb.interfaceName);
            port.interfaceNumber = usb.interfaceNumber;

            for (const auto& [linkedNode, link] : byId)
                if (linkedNode == node)
                    port.stablePath = text::utf8ToWide (link);
        }
    }

    /** True when `path` is a directory of ours that nobody else can put
        anything in: not a symlink, owned by us, no write permission for the
        group or others. The per-user virtual-port directory must be such a
        one: it may sit in /tmp, where another user could make it first and
        plant a link to a pseudo-terminal of their own, which we would then
        offer as our device. */
    bool isPrivateDirectory (std::string path)
    {
        // "dir/" would name what a symlink "dir" points at.
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();

        struct stat info {};
        return ::lstat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::geteuid()
               && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    }

    bool isOwnedByUs (const std::string& path)
    {
        struct stat info {};
        return ::stat (path.c_str(), &info) == 0 && info.st_uid == ::geteuid();
    }

    enum class PtyOwner
    {
        anyone,   // /dev: only root puts links there
        us        // the per-user directory: a pseudo-terminal of someone else is not our device
    };

    /** Links in `directory` to a live pseudo-terminal. `directory` is where
        they are opened from on this machine (for links under rootDir: as
        seen from inside it, e.g. "/dev"); `readFrom` is where they are read. */
    void addVirtualPorts (PortList& ports, std::set<std::string>& listedTerminals, const std::string& rootDir,
                          const std::string& readFrom, const std::string& directory, PtyOwner owner)
    {
        for (const auto& name : directoryEntries (readFrom))
        {
            const auto link = joinPath (readFrom, name);

            std::string target;
            if (! isSymlink (link) || ! readLinkText (link, target) || target.empty())
                continue;

            const auto resolved = lexicallyNormal (target[0] == '/' ? target : joinPath (directory, target));
            const std::string ptsPrefix = "/dev/pts/";

            if (! startsWith (resolved, ptsPrefix) || ! isNumber (resolved.substr (ptsPrefix.size())))
                continue;

            const auto pty = underRoot (rootDir, resolved);
            if (! exists (pty))
                continue;   // left behind by a program that has stopped

            if (owner == PtyOwner::us && ! isOwnedByUs (pty))
                continue;

            // Two links to one pseudo-terminal are one device: listed once, by
            // the first link (/dev before the per-user folder, then by name).
            if (! listedTerminals.insert (resolved).second)
                continue;

            auto displayName = name;
            std::replace (displayName.begin(), displayName.end(), '_', ' ');

            addEntry (ports, displayName + " (virtual)", joinPath (directory, name));
        }
    }
}

//==============================================================================
namespace
{
    /** Only the links in one private folder, by the rules of the virtual-port
        directory: what VX40_PORTS_ONLY_UNDER leaves of discovery. */
    PortList listPortLinksIn (const std::string& folder)
    {
        PortList ports;

        try
        {
            std::set<std::string> listedTerminals;

            if (! folder.empty() && isPrivateDirectory (folder))
                addVirtualPorts (ports, listedTerminals, "/", folder, folder, PtyOwner::us);

            orderAndTellApart (ports);
        }
        catch (...)
        {
        }

        return ports;
    }
}

PortList listPortInfosUnder (const std::string& rootDir, const std::string& virtualPortDir)
{
    PortList ports;

    try
    {
        std::set<std::string> listedTerminals;

        addRealPorts (ports, rootDir);
        addVirtualPorts (ports, listedTerminals, rootDir, underRoot (rootDir, "/dev"), "/dev", PtyOwner::anyone);

        if (! virtualPortDir.empty() && isPrivateDirectory (virtualPortDir))
            addVirtualPorts (ports, listedTerminals, rootDir, virtualPortDir, virtualPortDir, PtyOwner::us);
    }
    catch (...)
    {
        // Out of memory while building names: list what was found so far.
    }

    try
    {
        orderAndTellApart (ports);
    }
    catch (...)
    {
    }

    return ports;
}

std::string virtualPortDirectory()
{
    if (const auto onlyFolder = portsOnlyUnder())
        return *onlyFolder;

    const char* runtimeDirectory = std::getenv ("XDG_RUNTIME_DIR");

    if (runtimeDirectory != nullptr && runtimeDirectory[0] != '\0')
        return joinPath (runtimeDirectory, "vx40-ports");

    return "/tmp/vx40-ports-" + std::to_string (::getuid());
}

PortList listPortInfos()
{
    try
    {
        // The tests' switch: the links in their own folder, none of the machine's ports.
        if (const auto onlyFolder = portsOnlyUnder())
            return listPortLinksIn (*onlyFolder);

        return listPortInfosUnder ("/", virtualPortDirectory());
    }
    catch (...)
    {
        return {};
    }
}

} // namespace vx40::serial
