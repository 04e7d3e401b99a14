#pragma once

// Noticing that serial ports came or went, without polling.
//
// On Linux a port appears as a node in /dev (a USB adapter plugged in) or as a
// link in the virtual-port directory (the device simulator started); on
// Windows as a COM-port device interface. The watcher only says that the list
// may have changed: the list itself is always taken afresh with
// listPortInfos() (PortDiscovery.h).

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vx40::serial
{

/** A terminal that came or went in /dev ("ttyUSB0"), with the time the watcher
    learnt of it. A port that lives for half a second comes and goes between two
    listings of the ports; only its events tell of it. */
struct PortEvent
{
    std::string name;
    bool appeared = false;   // false: it went away
    std::chrono::steady_clock::time_point at;
};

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

    /** The terminals that came or went in what takeChanges() took, oldest first;
        each is handed over once. None where the system does not tell names. */
    virtual std::vector<PortEvent> takeEvents()   { return {}; }
};

/** Watches /dev and `virtualPortDir` (Linux) or the COM-port device interfaces
    (Windows). Where there is no descriptor to wait on, `onChange` is called on
    a thread of the watcher's own; it must only hand the news on. Nothing when
    watching is not possible here (the list can still be refreshed by hand). */
std::unique_ptr<PortWatcher> watchPorts (const std::string& virtualPortDir, std::function<void()> onChange);

} // namespace vx40::serial
