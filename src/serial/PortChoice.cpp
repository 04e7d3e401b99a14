#include "PortChoice.h"

#include <algorithm>

namespace portchoice
{

bool isAtPort (const std::wstring& displayName)
{
    return displayName.find (L"AT PORT") != std::wstring::npos;
}

std::vector<Port> shownPorts (const PortMap& ports)
{
    std::vector<Port> shown;

    for (const auto& [displayName, portName] : ports)
        if (! displayName.empty())
            shown.push_back ({ displayName, portName });

    return shown;
}

std::optional<Port> preselectedPort (const PortMap& ports)
{
    const auto shown = shownPorts (ports);

    const auto lastAtPort = std::find_if (shown.rbegin(), shown.rend(),
                                          [] (const Port& p) { return isAtPort (p.displayName); });

    if (lastAtPort != shown.rend())
        return *lastAtPort;

    if (! shown.empty())
        return shown.front();

    return std::nullopt;
}

std::vector<Port> unnamedPortCandidates (const PortMap& ports)
{
    auto shown = shownPorts (ports);
    std::vector<Port> atPorts;

    std::copy_if (shown.begin(), shown.end(), std::back_inserter (atPorts),
                  [] (const Port& p) { return isAtPort (p.displayName); });

    return atPorts.empty() ? shown : atPorts;
}

std::optional<Port> findPort (const PortMap& ports, const std::wstring& nameOrPath)
{
    if (nameOrPath.empty())
        return std::nullopt;

    const auto shown = shownPorts (ports);

    for (const auto& port : shown)
        if (port.displayName == nameOrPath)
            return port;

    for (const auto& port : shown)
        if (port.portName == nameOrPath)
            return port;

    return std::nullopt;
}

} // namespace portchoice
