#include "PortChoice.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace vx40::serial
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

//==============================================================================
PortChoice::PortChoice (std::wstring rememberedIdentity)
    : remembered (std::move (rememberedIdentity))
{
}

bool PortChoice::askForList()
{
    // A running job keeps the list it started with; the new one comes after it.
    if (heldForJob)
    {
        listWanted = true;
        return false;
    }

    return true;
}

bool PortChoice::releaseAfterJob() noexcept
{
    heldForJob = false;
    return std::exchange (listWanted, false);
}

void PortChoice::takeList (PortList newPorts)
{
    ports = std::move (newPorts);

    // Nobody has chosen yet (a port taken only for being the first one listed
    // counts as no choice): the port used last, else an "AT PORT", else the first.
    if (! chosenPort.has_value() || onlyTheFirst)
    {
        const auto stillListed = chosenPort.has_value() && findByIdentity (ports, chosenPort->identity()).has_value();
        const auto preselected = preselectedPort (ports);

        if (const auto usedLast = findByIdentity (ports, remembered))
        {
            chosenPort = usedLast;
            onlyTheFirst = false;
        }
        else if (preselected.has_value() && isAtPort (preselected->displayName))
        {
            chosenPort = preselected;
            onlyTheFirst = false;
        }
        else if (! stillListed)
        {
            chosenPort = preselected;
            onlyTheFirst = preselected.has_value();
        }
    }

    // The chosen port again, perhaps under a new name.
    if (chosenPort.has_value())
        if (const auto present = findByIdentity (ports, chosenPort->identity()))
            chosenPort = present;
}

std::vector<std::wstring> PortChoice::entries() const
{
    std::vector<std::wstring> texts;

    for (const auto& port : shownPorts (ports))
        texts.push_back (port.displayName);

    if (chosenIsUnplugged())
    {
        // The note joins the name's own last bracket: "VX40 AT PORT (virtual, unplugged)",
        // not a second bracket after it.
        const auto& name = chosenPort->displayName;
        texts.push_back (! name.empty() && name.back() == L')' ? name.substr (0, name.size() - 1) + L", unplugged)"
                                                               : name + L" (unplugged)");
    }

    return texts;
}

std::optional<std::size_t> PortChoice::chosenEntry() const
{
    if (! chosenPort.has_value())
        return std::nullopt;

    const auto shown = shownPorts (ports);
    const auto identity = chosenPort->identity();
    auto at = std::find (shown.begin(), shown.end(), *chosenPort);

    if (at == shown.end())
        at = std::find_if (shown.begin(), shown.end(), [&identity] (const PortInfo& p) { return p.identity() == identity; });

    // Not listed: the unplugged entry, after the shown ports.
    return static_cast<std::size_t> (at - shown.begin());
}

void PortChoice::choose (std::size_t entry)
{
    const auto shown = shownPorts (ports);

    if (entry >= shown.size())
        return;   // the unplugged port is chosen already

    const auto& port = shown[entry];

    // Picking again what the list picked is not yet a choice of the operator's.
    if (! chosenPort.has_value() || ! (port == *chosenPort))
        onlyTheFirst = false;

    chosenPort = port;
}

bool PortChoice::chosenIsUnplugged() const
{
    return chosenPort.has_value() && ! findByIdentity (ports, chosenPort->identity()).has_value();
}

std::optional<std::wstring> PortChoice::rememberChosen()
{
    if (! chosenPort.has_value() || chosenIsUnplugged())
        return std::nullopt;

    remembered = chosenPort->identity();
    return remembered;
}

} // namespace vx40::serial
