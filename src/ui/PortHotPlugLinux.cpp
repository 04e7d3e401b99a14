// Linux: the watcher's inotify descriptor joins JUCE's own event loop, so the
// changes are read on the message thread as they come, without a thread or a
// poll of our own.

#include "PortHotPlug.h"

namespace vx40::ui
{

void PortHotPlug::connect (const std::string& virtualPortDir)
{
    watcher = serial::watchPorts (virtualPortDir, {});

    if (watcher == nullptr)
        return;

    juce::LinuxEventLoop::registerFdCallback (watcher->changeDescriptor(), [this] (int)
    {
        if (watcher == nullptr)
            return;

        if (watcher->takeChanges())
            changeSeen();

        eventsSeen (watcher->takeEvents());
    });
}

void PortHotPlug::disconnect()
{
    if (watcher != nullptr)
        juce::LinuxEventLoop::unregisterFdCallback (watcher->changeDescriptor());

    watcher = nullptr;
}

} // namespace vx40::ui
