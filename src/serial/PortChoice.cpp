#include "PortChoice.h"

#include <algorithm>

namespace portchoice
{

bool isAtPort (const std::wstring& displayName)
{
    return displayName.find (L"AT PORT") != std::wstring::npos;
}

std::vector<Port> shownPorts (const PortList& ports)
{
    std::vector<Port> shown;

    for (const auto& port : ports)
        if (! port.displayName.empty())
            shown.push_back (port);

    return shown;
}

std::optional<Port> preselectedPort (const PortList& ports)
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

std::vector<Port> unnamedPortCandidates (const PortList& ports)
{
    auto shown = shownPorts (ports);
    std::vector<Port> atPorts;

    std::copy_if (shown.begin(), shown.end(), std::back_inserter (atPorts),
                  [] (const Port& p) { return isAtPort (p.displayName); });

    return atPorts.empty() ? shown : atPorts;
}

std::optional<Port> findPort (const PortList& ports, const std::wstring& nameOrPath)
{
    if (nameOrPath.empty())
        return std::nullopt;

    const auto shown = shownPorts (ports);

    for (const auto& port : shown)
        if (port.displayName == nameOrPath)
            return port;

    for (const auto& port : shown)
        if (port.portName == nameOrPath || port.stablePath == nameOrPath)
            return port;

    return std::nullopt;
}

std::optional<Port> findByIdentity (const PortList& ports, const std::wstring& identity)
{
    if (identity.empty())
        return std::nullopt;

    for (const auto& port : shownPorts (ports))
        if (port.identity() == identity)
            return port;

    return std::nullopt;
}

PortList fromPortMap (const PortMap& ports)
{
    PortList list;

    for (const auto& [displayName, portName] : ports)
    {
        PortInfo port;
        port.displayName = displayName;
        port.portName = portName;
        list.push_back (std::move (port));
    }

    return list;
}

} // namespace portchoice
