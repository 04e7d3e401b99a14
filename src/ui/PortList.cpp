// The port chooser: the ports present, kept up to date as they come and go,
// with the operator's choice kept across every new list.
//
// The choice is a port record, followed by its identity (a by-id path, or its
// USB identity), so a device that comes back under another name is still the
// chosen one. A chosen port that goes away stays chosen and is shown as
// "(unplugged)": another device is never picked silently behind the
// operator's back. Only when nothing is chosen yet does the list pick: the
// port last used successfully, else an "AT PORT" (see serial/PortChoice.h),
// else the first port -- which gives way to an "AT PORT" that comes later.

#include "MainContentComponent.h"

#include <serial/PortChoice.h>
#include <serial/SerialPortDriver.h>

namespace
{
    const juce::String unpluggedSuffix (" (unplugged)");
}

void MainContentComponent::refreshPorts()
{
    // A running job keeps the list it started with; the new one comes after it.
    if (isTransferRunning())
    {
        refreshWhenJobEnds = true;
        return;
    }

    ports = portListerOverride ? portListerOverride() : serialplatform::listPortInfos();

    // Nobody has chosen yet (a port taken only for being the first one listed
    // counts as no choice): the port used last, else an "AT PORT", else the first.
    if (! chosenPort.has_value() || choiceIsOnlyTheFirst)
    {
        const auto stillListed = chosenPort.has_value() && portchoice::findByIdentity (ports, chosenPort->identity()).has_value();
        const auto preselected = portchoice::preselectedPort (ports);

        if (const auto remembered = portchoice::findByIdentity (ports, settings.lastPortIdentity().toWideCharPointer()))
        {
            chosenPort = remembered;
            choiceIsOnlyTheFirst = false;
        }
        else if (preselected.has_value() && portchoice::isAtPort (preselected->displayName))
        {
            chosenPort = preselected;
            choiceIsOnlyTheFirst = false;
        }
        else if (! stillListed)
        {
            chosenPort = preselected;
            choiceIsOnlyTheFirst = preselected.has_value();
        }
    }

    showPorts();
}

void MainContentComponent::showPorts()
{
    portComboBox.clear (juce::dontSendNotification);

    for (std::size_t i = 0; i < ports.size(); ++i)
        if (! ports[i].displayName.empty())   // a combo box refuses items without text
            portComboBox.addItem (juce::String (ports[i].displayName.c_str()), static_cast<int> (i) + 1);

    chosenPortUnplugged = false;

    if (! chosenPort.has_value())
        return;

    // The chosen port again, perhaps under a new name.
    if (const auto present = portchoice::findByIdentity (ports, chosenPort->identity()))
    {
        chosenPort = present;
        const auto index = std::find (ports.begin(), ports.end(), *present) - ports.begin();
        portComboBox.setSelectedId (static_cast<int> (index) + 1, juce::dontSendNotification);
        return;
    }

    chosenPortUnplugged = true;
    portComboBox.addItem (juce::String (chosenPort->displayName.c_str()) + unpluggedSuffix, unpluggedItemId());
    portComboBox.setSelectedId (unpluggedItemId(), juce::dontSendNotification);
}

int MainContentComponent::unpluggedItemId() const
{
    return static_cast<int> (ports.size()) + 1;
}

void MainContentComponent::portChosen()
{
    const auto id = portComboBox.getSelectedId();

    if (id >= 1 && id <= static_cast<int> (ports.size()))
    {
        const auto& port = ports[static_cast<std::size_t> (id - 1)];

        // Our own selection of the list's pick comes back here too: only another
        // port is the operator's choice.
        if (! chosenPort.has_value() || ! (port == *chosenPort))
            choiceIsOnlyTheFirst = false;

        chosenPort = port;

        // Choosing a present port ends the unplugged one's place in the list.
        if (chosenPortUnplugged)
            showPorts();
    }
}

const wchar_t* MainContentComponent::getSelectedPortName()
{
    if (portComboBox.getSelectedId() == 0 || ! chosenPort.has_value())
        return nullptr;

    // An unplugged port is still the one to use: opening it says it is missing.
    return chosenPort->portName.c_str();
}

std::wstring MainContentComponent::selectedPort()
{
    const auto* name = getSelectedPortName();
    return name != nullptr ? std::wstring (name) : std::wstring();
}

void MainContentComponent::rememberPortUsed()
{
    if (chosenPort.has_value() && ! chosenPortUnplugged)
        settings.setLastPortIdentity (juce::String (chosenPort->identity().c_str()));
}
