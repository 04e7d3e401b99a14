#pragma once

// Noticing that serial ports came or went, without polling.
//
// On Linux a port appears as a node in /dev (a USB adapter plugged in) or as a
// link in the virtual-port directory (the device simulator started); on
// Windows as a COM-port device interface. The watcher only says that the list
// may have changed: the list itself is always taken afresh with
// listPortInfos() (PortDiscovery.h).

#include <functional>
#include <memory>
#include <string>

namespace serialports
{

class PortWatcher
{
public:
    virtual ~PortWatcher() = default;

    /** A descriptor that becomes readable when something changed, for an event
        loop to wait on (Linux: an inotify descriptor); -1 where changes are
        told through the callback instead. */
    virtual int changeDescriptor() const = 0;

    /** Takes what the descriptor has queued. True when any of it may concern a
        serial port (the rest of /dev changes too: disks, sound, input). */
    virtual bool takeChanges() = 0;
};

/** Watches /dev and `virtualPortDir` (Linux) or the COM-port device interfaces
    (Windows). Where there is no descriptor to wait on, `onChange` is called on
    a thread of the watcher's own; it must only hand the news on. Nothing when
    watching is not possible here (the list can still be refreshed by hand). */
std::unique_ptr<PortWatcher> watchPorts (const std::string& virtualPortDir, std::function<void()> onChange);

} // namespace serialports
