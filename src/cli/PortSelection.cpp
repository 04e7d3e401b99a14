#include "PortSelection.h"

#include "Platform.h"

#include <serial/PortChoice.h>

namespace vx40ctl
{

namespace
{
    std::string line (const portchoice::Port& port, const char* mark)
    {
        return mark + platform::utf8FromWide (port.displayName) + "\t" + platform::utf8FromWide (port.portName) + "\n";
    }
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

std::string portTable (const PortList& ports)
{
    // The window's pick on a fresh start; a script has no remembered port.
    PortChoice choice;
    choice.takeList (ports);
    const auto* pick = choice.chosen();

    std::string table;

    for (const auto& port : portchoice::shownPorts (ports))
        table += line (port, pick != nullptr && *pick == port ? "* " : "  ");

    return table;
}

} // namespace vx40ctl
