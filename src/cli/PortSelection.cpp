#include "PortSelection.h"

#include "Platform.h"

#include <serial/PortChoice.h>

#include <cctype>

namespace vx40ctl
{

namespace
{
    std::string line (const portchoice::Port& port, const char* mark)
    {
        return mark + platform::utf8FromWide (port.displayName) + "\t" + platform::utf8FromWide (port.portName) + "\n";
    }

    /** "ttyUSB2" of "/dev/ttyUSB2", "pts/3" of "/dev/pts/3", "COM5" of "\\\\.\\COM5". */
    std::wstring shortName (const std::wstring& portName)
    {
        if (portName.rfind (L"/dev/", 0) == 0)
            return portName.substr (5);

        const auto slash = portName.find_last_of (L"/\\");
        return slash == std::wstring::npos ? portName : portName.substr (slash + 1);
    }

    Target targetFor (const std::wstring& portName, const PortList& ports)
    {
        Target target { portName, portName, portName, platform::utf8FromWide (shortName (portName)) };

        if (const auto listed = portchoice::findPort (ports, portName))
        {
            target.displayName = listed->displayName;
            target.identity = listed->identity();

            if (! listed->serialNumber.empty())
                target.label += " [serial " + platform::utf8FromWide (listed->serialNumber) + "]";
        }

        return target;
    }

    /** Two names of one port: the same listed port, or paths that lead to the
        same node (a link and its target). */
    bool samePort (const Target& a, const Target& b)
    {
        return a.identity == b.identity || a.portName == b.portName || platform::samePortFile (a.portName, b.portName);
    }

    std::string seenPorts (const PortList& ports)
    {
        const auto shown = portchoice::shownPorts (ports);

        if (shown.empty())
            return "no serial port was found\n";

        std::string text = "ports seen:\n";
        for (const auto& port : shown)
            text += line (port, "  ");
        return text;
    }
}

TargetSelection selectTargets (const std::vector<std::string>& requested, bool all, const PortList& ports)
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
        for (const auto& port : portchoice::shownPorts (ports))
            if (portchoice::isAtPort (port.displayName))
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
        take (selectPort (name, ports).portName);

    return selection;
}

std::string perDeviceFileName (const Target& target, const std::string& deviceFile)
{
    // A by-id path's last part names the device well; any other identity
    // ("usb:1234:5678:SERIAL:2", "/dev/ttyS0", "COM5") is kept whole. Only
    // letters, digits, '.', '-' and '_' go into the name.
    auto identity = platform::utf8FromWide (target.identity);
    if (const auto slash = identity.find_last_of ("/\\"); slash != std::string::npos && slash + 1 < identity.size())
        identity = identity.substr (slash + 1);

    std::string name;
    for (const auto c : identity + "-" + deviceFile)
    {
        const auto u = static_cast<unsigned char> (c);
        name += (std::isalnum (u) != 0 && u < 0x80) || c == '.' || c == '-' || c == '_' ? c : '_';
    }

    return name.front() == '.' ? "_" + name.substr (1) : name;
}

PortSelection selectPort (const std::optional<std::string>& requested, const PortList& ports)
{
    if (requested.has_value())
    {
        const auto wanted = platform::wideFromUtf8 (*requested);

        if (const auto found = portchoice::findPort (ports, wanted))
            return { found->portName, {} };

        // Not listed: a path the list does not show (a udev link, a port of a
        // driver discovery does not know) is opened as it is; a name that is
        // neither gets the driver's "port does not exist".
        return { wanted, {} };
    }

    const auto candidates = portchoice::unnamedPortCandidates (ports);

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

std::vector<std::pair<PortInfo, bool>> shownPortsWithPick (const PortList& ports)
{
    // The window's pick on a fresh start; a script has no remembered port.
    PortChoice choice;
    choice.takeList (ports);
    const auto* pick = choice.chosen();

    std::vector<std::pair<PortInfo, bool>> shown;

    for (const auto& port : portchoice::shownPorts (ports))
        shown.emplace_back (port, pick != nullptr && *pick == port);

    return shown;
}

std::string portTable (const PortList& ports)
{
    std::string table;

    for (const auto& [port, picked] : shownPortsWithPick (ports))
        table += line (port, picked ? "* " : "  ");

    return table;
}

} // namespace vx40ctl
