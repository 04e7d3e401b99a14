// Windows: the watcher's own thread receives the device notices; each is
// handed to the message thread, where the settle time starts.

#include "PortHotPlug.h"

namespace vx40::ui
{

void PortHotPlug::connect (const std::string& virtualPortDir)
{
    std::weak_ptr<bool> stillHere = alive;

    watcher = serial::watchPorts (virtualPortDir, [this, stillHere]
    {
        juce::MessageManager::callAsync ([this, stillHere]
        {
            if (const auto here = stillHere.lock(); here != nullptr && *here)
                changeSeen();
        });
    });
}

void PortHotPlug::disconnect()
{
    watcher = nullptr;   // joins the watcher's thread
}

} // namespace vx40::ui
