#pragma once

// Ports that come and go by themselves: a plugged-in adapter, a started or
// stopped device simulator. The platform's watcher says that something may
// have changed; after a short settle time (udev sets a new node's permissions
// and links just after it appears) the owner is told, on the message thread,
// and lists the ports afresh.

#include <serial/PortWatcher.h>
#include <serial/ShortLivedPortNotice.h>

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace vx40::ui
{

class PortHotPlug : private juce::Timer
{
public:
    static constexpr int settleMs = 400;

    /** Starts watching `virtualPortDir` and the system's ports; `onChange` is called
        on the message thread. Without a watcher on this system it never is. */
    PortHotPlug (const std::string& virtualPortDir, std::function<void()> onChange);
    ~PortHotPlug() override;

    /** Called on the message thread with a note for the operator about ports
        that came and went: one taken away at once by brltty. */
    std::function<void (const juce::String&)> onNote;

private:
    void timerCallback() override;
    void changeSeen();                 // message thread: (re)starts the settle time
    void eventsSeen (const std::vector<serial::PortEvent>& events);   // message thread

    // The platform's half (PortHotPlugLinux.cpp, PortHotPlugWindows.cpp).
    void connect (const std::string& virtualPortDir);
    void disconnect();

    std::function<void()> onChange;
    std::unique_ptr<serial::PortWatcher> watcher;
    serial::ShortLivedPortNotice shortLivedPorts;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (PortHotPlug)
};

} // namespace vx40::ui
