#include "PortSelection.h"

#include "Platform.h"

#include <serial/TextConversion.h>
#include <serial/PortChoice.h>
#include <serial/PortUrl.h>

#include <cctype>

namespace vx40::cli
{

namespace
{
    std::string line (const serial::Port& port, const char* mark)
    {
        return mark + serial::text::toUtf8 (port.displayName) + "\t" + serial::text::toUtf8 (port.portName) + "\n";
    }

    /** "ttyUSB2" of "/dev/ttyUSB2", "pts/3" of "/dev/pts/3", "COM5" of "\\\\.\\COM5". */
    std::wstring shortName (const std::wstring& portName)
    {
        if (portName.rfind (L"/dev/", 0) == 0)
            return portName.substr (5);

        const auto slash = portName.find_last_of (L"/\\");
        return slash == std::wstring::npos ? portName : portName.substr (slash + 1);
    }

    /** A listed port's label in vx40ctl's lines: "ttyUSB2 [serial ABC123]", or
        without a serial number the port name's last part alone. */
    std::string labelOf (const serial::Port& port)
    {
        auto label = serial::text::toUtf8 (shortName (port.portName));

        if (! port.serialNumber.empty())
            label += " [serial " + serial::text::toUtf8 (port.serialNumber) + "]";

        return label;
    }

    /** Only letters, digits, '.', '-' and '_' go into a file name made of an
        identity; none starts with a dot. */
    std::string fileNameSafe (const std::string& text)
    {
        std::string name;
        for (const auto c : text)
        {
            const auto u = static_cast<unsigned char> (c);
            name += (std::isalnum (u) != 0 && u < 0x80) || c == '.' || c == '-' || c == '_' ? c : '_';
        }

        return ! name.empty() && name.front() == '.' ? "_" + name.substr (1) : name;
    }

    /** The device's part of the names of its files in a folder of several:
        a by-id path's last part names the device well; any other identity
        ("usb:1234:5678:SERIAL:2", "/dev/ttyS0", "COM5") is kept whole. */
    std::string identityFileName (const std::wstring& identity)
    {
        auto text = serial::text::toUtf8 (identity);
        if (const auto slash = text.find_last_of ("/\\"); slash != std::string::npos && slash + 1 < text.size())
            text = text.substr (slash + 1);

        return fileNameSafe (text);
    }

    /** A port's label when no listed port gives it one: a network port's URL
        ("rfc2217://host:port", which --port takes back), a URL that
        cannot be opened as it was typed (its last part alone would hide what
        is wrong with it), a local path's last part. */
    std::string unlistedLabel (const std::wstring& portName)
    {
        const auto parsed = serial::parsePortName (portName);

        switch (parsed.kind)
        {
            case serial::ParsedPortName::Kind::network:  return parsed.address.url();
            case serial::ParsedPortName::Kind::invalid:  return serial::text::toUtf8 (portName);
            case serial::ParsedPortName::Kind::device:   break;
        }

        return serial::text::toUtf8 (shortName (portName));
    }

    jobs::Target targetFor (const std::wstring& portName, const serial::PortList& ports)
    {
        jobs::Target target { portName, portName, portName, unlistedLabel (portName) };

        // A network port goes by its URL as the window lists and logs it
        // ("RFC2217://h:1" typed is "rfc2217://h:1"): one name in both logs.
        if (const auto network = serial::networkPortRecord (portName))
        {
            target.displayName = network->displayName;
            target.identity = network->identity();
        }

        if (const auto listed = serial::findPort (ports, portName))
        {
            target.displayName = listed->displayName;
            target.identity = listed->identity();
            target.label = labelOf (*listed);
        }

        return target;
    }

    /** The listed ports that vx40ctl's own lines call `name`: by their label
        ("ttyUSB2 [serial ABC123]"), its first part ("ttyUSB2", "VX40_AT_PORT_2")
        or the device's part of their file names ("usb-Orvek_VX40_0042-if02-port0"). */
    std::vector<serial::Port> portsLabelled (const std::string& name, const serial::PortList& ports)
    {
        std::vector<serial::Port> found;

        for (const auto& port : serial::shownPorts (ports))
            if (name == labelOf (port) || name == serial::text::toUtf8 (shortName (port.portName))
                || name == identityFileName (port.identity()))
                found.push_back (port);

        return found;
    }

    /** Two names of one port: the same listed port, or paths that lead to the
        same node (a link and its target). */
    bool samePort (const jobs::Target& a, const jobs::Target& b)
    {
        return a.identity == b.identity || a.portName == b.portName || platform::samePortFile (a.portName, b.portName);
    }

    std::string seenPorts (const serial::PortList& ports)
    {
        const auto shown = serial::shownPorts (ports);

        if (shown.empty())
            return "no serial port was found\n";

        std::string text = "ports seen:\n";
        for (const auto& port : shown)
            text += line (port, "  ");
        return text;
    }
}

TargetSelection selectTargets (const std::vector<std::string>& requested, bool all, const serial::PortList& ports)
{
    TargetSelection selection;

    const auto take = [&] (const std::wstring& portName)
    {
        auto target = targetFor (portName, ports);

        for (const auto& taken : selection.targets)
            if (samePort (taken, target))
                return;

        selection.targets.push_back (std::move (target));
    };

    if (all)
    {
        for (const auto& port : serial::shownPorts (ports))
            if (serial::isAtPort (port.displayName))
                take (port.portName);

        if (selection.targets.empty())
            selection.problem = "--all: no port whose name holds \"AT PORT\"; " + seenPorts (ports);

        return selection;
    }

    if (requested.empty())
    {
        const auto one = selectPort (std::nullopt, ports);

        if (one.problem.empty())
            take (one.portName);
        else
            selection.problem = one.problem;

        return selection;
    }

    for (const auto& name : requested)
    {
        auto one = selectPort (name, ports);

        if (! one.problem.empty())
            return { {}, std::move (one.problem) };

        take (one.portName);
    }

    return selection;
}

std::string perDeviceFileName (const jobs::Target& target, const std::string& deviceFile)
{
    return fileNameSafe (identityFileName (target.identity) + "-" + deviceFile);
}

PortSelection selectPort (const std::optional<std::string>& requested, const serial::PortList& ports)
{
    if (requested.has_value())
    {
        const auto wanted = serial::text::utf8ToWide (*requested);

        if (const auto found = serial::findPort (ports, wanted))
            return { found->portName, {} };

        // The name vx40ctl itself gave the port in its lines and file names.
        const auto labelled = portsLabelled (*requested, ports);

        if (labelled.size() == 1)
            return { labelled.front().portName, {} };

        if (labelled.size() > 1)
        {
            auto problem = "--port " + *requested + ": " + std::to_string (labelled.size())
                         + " ports go by that name; name one by its display name or path:\n";

            for (const auto& port : labelled)
                problem += line (port, "  ");

            return { {}, problem };
        }

        // Not listed: a path the list does not show (a udev link, a port of a
        // driver discovery does not know) is opened as it is; a name that is
        // neither gets the driver's "port does not exist".
        return { wanted, {} };
    }

    const auto candidates = serial::unnamedPortCandidates (ports);

    if (candidates.size() == 1)
        return { candidates.front().portName, {} };

    if (candidates.empty())
        return { {}, "no serial port found: connect the device, or name its port with --port\n" };

    auto problem = std::to_string (candidates.size())
                 + " ports could be the device; name one with --port (display name or path):\n";

    for (const auto& candidate : candidates)
        problem += line (candidate, "  ");

    return { {}, problem };
}

std::vector<std::pair<serial::PortInfo, bool>> shownPortsWithPick (const serial::PortList& ports)
{
    // The window's pick on a fresh start; a script has no remembered port.
    serial::PortChoice choice;
    choice.takeList (ports);
    const auto* pick = choice.chosen();

    std::vector<std::pair<serial::PortInfo, bool>> shown;

    for (const auto& port : serial::shownPorts (ports))
        shown.emplace_back (port, pick != nullptr && *pick == port);

    return shown;
}

std::string portTable (const serial::PortList& ports)
{
    std::string table;

    for (const auto& [port, picked] : shownPortsWithPick (ports))
        table += line (port, picked ? "* " : "  ");

    return table;
}

} // namespace vx40::cli
