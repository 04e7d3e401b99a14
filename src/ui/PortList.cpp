#include "MainContentComponent.h"

#include <serial/PortChoice.h>
#include <serial/SerialPortDriver.h>

void MainContentComponent::refreshPorts()
{
    portComboBox.clear();
    portNames = portListerOverride ? portListerOverride() : SerialPortDriver::listPorts();

    int itemId = 0;

    for (const auto& [displayName, portName] : portNames)
    {
        ++itemId;

        if (displayName.empty())
            continue;   // a combo box refuses items without text

        portComboBox.addItem (juce::String (displayName.c_str()), itemId);
    }

    // The same rule as the command line's port marker (serial/PortChoice.h).
    if (const auto preselected = portchoice::preselectedPort (portchoice::fromPortMap (portNames)))
        portComboBox.setText (juce::String (preselected->displayName.c_str()), juce::sendNotificationAsync);
}

const wchar_t* MainContentComponent::getSelectedPortName()
{
    const auto shown = portComboBox.getText();

    if (shown.isEmpty())
        return nullptr;

    const auto found = portNames.find (shown.toWideCharPointer());
    return found != portNames.end() ? found->second.c_str() : nullptr;
}
