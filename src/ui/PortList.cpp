#include "MainContentComponent.h"

#include <serial/SerialPortDriver.h>

void MainContentComponent::refreshPorts()
{
    portComboBox.clear();
    portNames = portListerOverride ? portListerOverride() : SerialPortDriver::listPorts();

    int itemId = 0;
    int preferredId = 0;

    for (const auto& [displayName, portName] : portNames)
    {
        ++itemId;

        if (displayName.empty())
            continue;   // a combo box refuses items without text

        portComboBox.addItem (juce::String (displayName.c_str()), itemId);

        // Modems with several serial interfaces name the one that takes AT commands "AT PORT".
        if (displayName.find (L"AT PORT") != std::wstring::npos)
            preferredId = itemId;
    }

    if (preferredId == 0 && portComboBox.getNumItems() > 0)
        preferredId = portComboBox.getItemId (0);

    if (preferredId != 0)
        portComboBox.setSelectedId (preferredId, juce::sendNotificationAsync);
}

const wchar_t* MainContentComponent::getSelectedPortName()
{
    const auto shown = portComboBox.getText();

    if (shown.isEmpty())
        return nullptr;

    const auto found = portNames.find (shown.toWideCharPointer());
    return found != portNames.end() ? found->second.c_str() : nullptr;
}
