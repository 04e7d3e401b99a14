#include "PortSelector.h"

#include <serial/PortDiscovery.h>
#include <serial/PortUrl.h>

#include <algorithm>

#include <BinaryData.h>

namespace vx40::ui
{

namespace
{
    const juce::Colour refreshIconColour { 0xFFE8EAED };
}

serial::PortList PortSelector::systemPorts()
{
    return serial::listPortInfos();
}

PortSelector::PortSelector (Lister lister, const std::wstring& rememberedIdentity,
                            std::vector<std::wstring> networkPortUrls)
    : listPorts (std::move (lister)),
      choice (rememberedIdentity),
      // Ports that come and go update the list by themselves.
      hotPlug (serial::virtualPortDirectory(), [this] { refresh(); })
{
    comboBox.setEditableText (false);
    comboBox.onChange = [this] { pickedInList(); };
    hotPlug.onNote = [this] (const juce::String& note) { if (onNote != nullptr) onNote (note); };

    // The mouse-over and pressed looks of the refresh icon are the same drawing
    // in other colours.
    refreshImageNormal = juce::Drawable::createFromImageData (BinaryData::refresh_svg, BinaryData::refresh_svgSize);
    refreshImageDown = refreshImageNormal->createCopy();
    refreshImageOver = refreshImageNormal->createCopy();
    refreshImageOver->replaceColour (refreshIconColour, juce::Colours::cyan);
    refreshImageDown->replaceColour (refreshIconColour, juce::Colours::darkgrey);
    refreshButton.setImages (refreshImageNormal.get(), refreshImageOver.get(), refreshImageDown.get());
    refreshButton.setTooltip ("Refresh ports");
    refreshButton.onClick = [this] { refresh(); };

    // What a screen reader announces; the icon-only button needs it most.
    comboBox.setTitle ("Serial port");
    comboBox.setDescription ("The serial port the device is connected to");
    refreshButton.setTitle ("Refresh ports");
    refreshButton.setDescription ("Lists the serial ports present again");

    addAndMakeVisible (comboBox);
    addAndMakeVisible (refreshButton);

    // A click between the controls reaches the window underneath (which then
    // takes the keyboard focus), as if the controls lay on it directly.
    setInterceptsMouseClicks (false, true);

    // Kept in the form they are opened by; what no longer parses is dropped.
    for (const auto& url : networkPortUrls)
        if (const auto port = serial::networkPortRecord (url))
            if (std::find (networkUrls.begin(), networkUrls.end(), port->portName) == networkUrls.end())
                networkUrls.push_back (port->portName);

    refresh();
}

void PortSelector::refresh()
{
    if (! choice.askForList())
        return;

    auto ports = listPorts();

    // Network ports are listed among the local ones, told apart the same way.
    if (! networkUrls.empty())
    {
        for (const auto& url : networkUrls)
            if (auto port = serial::networkPortRecord (url))
                ports.push_back (std::move (*port));

        serial::orderAndTellApart (ports);
    }

    lastListed = ports;
    choice.takeList (std::move (ports));
    showChoice();

    if (onListed != nullptr)
        onListed();
}

std::string PortSelector::addNetworkPort (const std::wstring& url)
{
    const auto parsed = serial::parsePortName (url);

    if (parsed.kind == serial::ParsedPortName::Kind::device)
        return "it is no network port: use rfc2217://HOST:PORT or socket://HOST:PORT";

    if (parsed.kind == serial::ParsedPortName::Kind::invalid)
        return parsed.problem;

    const auto port = serial::networkPortRecord (url);

    if (std::find (networkUrls.begin(), networkUrls.end(), port->portName) == networkUrls.end())
    {
        networkUrls.push_back (port->portName);

        if (onNetworkPortsChanged != nullptr)
            onNetworkPortsChanged (networkUrls);
    }

    // While a job runs the list keeps still: the port is listed when it ends.
    if (choice.askForList())
    {
        refresh();
        choice.chooseByIdentity (port->identity());
        showChoice();
    }

    return {};
}

bool PortSelector::chosenIsNetworkPort() const
{
    const auto* chosen = choice.chosen();
    return chosen != nullptr && serial::isNetworkPort (*chosen)
        && std::find (networkUrls.begin(), networkUrls.end(), chosen->portName) != networkUrls.end();
}

bool PortSelector::removeChosenNetworkPort()
{
    if (! chosenIsNetworkPort() || ! choice.askForList())
        return false;

    networkUrls.erase (std::find (networkUrls.begin(), networkUrls.end(), choice.chosen()->portName));

    if (onNetworkPortsChanged != nullptr)
        onNetworkPortsChanged (networkUrls);

    choice.forgetChoice();
    refresh();
    return true;
}

void PortSelector::showChoice()
{
    comboBox.clear (juce::dontSendNotification);

    const auto entries = choice.entries();

    // Item IDs count the entries from 1 (0 is no item to a combo box).
    for (std::size_t i = 0; i < entries.size(); ++i)
        comboBox.addItem (juce::String (entries[i].c_str()), static_cast<int> (i) + 1);

    if (const auto chosen = choice.chosenEntry())
        comboBox.setSelectedId (static_cast<int> (*chosen) + 1, juce::dontSendNotification);
}

void PortSelector::pickedInList()
{
    const auto id = comboBox.getSelectedId();

    if (id < 1)
        return;

    const auto wasUnplugged = choice.chosenIsUnplugged();
    choice.choose (static_cast<std::size_t> (id - 1));

    // Choosing a present port ends the unplugged one's place in the list.
    if (wasUnplugged && ! choice.chosenIsUnplugged())
        showChoice();
}

std::wstring PortSelector::selectedPort() const
{
    // A text in the box that is none of its items names no port.
    const auto* chosen = choice.chosen();
    return comboBox.getSelectedId() != 0 && chosen != nullptr ? chosen->portName : std::wstring();
}

serial::PortInfo PortSelector::selectedPortInfo() const
{
    const auto* chosen = choice.chosen();
    return ! selectedPort().empty() ? *chosen : serial::PortInfo();
}

std::optional<std::wstring> PortSelector::rememberChosenPort()
{
    return choice.rememberChosen();
}

void PortSelector::setJobRunning (bool running)
{
    setEnabled (! running);

    if (running)
        choice.holdForJob();
    else if (choice.releaseAfterJob())
        refresh();
}

void PortSelector::resized()
{
    constexpr int gap = 8;

    auto row = getLocalBounds();

    // The refresh button is as wide as the row is high, at its right end.
    refreshButton.setBounds (row.removeFromRight (row.getHeight()));
    row.removeFromRight (gap);
    comboBox.setBounds (row);
}

} // namespace vx40::ui
