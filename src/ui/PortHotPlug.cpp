#include "PortHotPlug.h"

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

void PortHotPlug::timerCallback()
{
    stopTimer();

    if (onChange != nullptr)
        onChange();
}
