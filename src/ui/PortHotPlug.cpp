#include "PortHotPlug.h"

namespace vx40::ui
{

PortHotPlug::PortHotPlug (const std::string& virtualPortDir, std::function<void()> callback)
    : onChange (std::move (callback))
{
    connect (virtualPortDir);
}

PortHotPlug::~PortHotPlug()
{
    *alive = false;
    disconnect();
}

void PortHotPlug::changeSeen()
{
    // Several nodes and links come at once (a modem has four ports): one list afterwards.
    startTimer (settleMs);
}

void PortHotPlug::eventsSeen (const std::vector<serial::PortEvent>& events)
{
    // Looked at as they come, not at the next listing: a port brltty takes
    // is gone again before the settle time is over.
    if (const auto note = shortLivedPorts.take (events); note.has_value() && onNote != nullptr)
        onNote (juce::String (*note));
}

void PortHotPlug::timerCallback()
{
    stopTimer();

    if (onChange != nullptr)
        onChange();
}

} // namespace vx40::ui
