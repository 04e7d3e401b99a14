#pragma once

// A USB serial port that goes away right after it appears has usually been
// taken by brltty, a Braille display service installed on many desktops: it
// claims adapters it mistakes for a display about half a second after they
// appear. The port then never shows in the list, and the operator is left
// with a device that "does nothing". This notices it from the watcher's events.

#include "OpenFailureCause.h"
#include "PortWatcher.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vx40::serial
{

class ShortLivedPortNotice
{
public:
    /** A port gone within this time of appearing counts as taken away. */
    static constexpr std::chrono::seconds shortLife { 3 };

    explicit ShortLivedPortNotice (ProcessTable processes = {}) : table (std::move (processes)) {}

    /** Takes the watcher's events, oldest first: the note for the operator when a
        USB serial port went away within shortLife of appearing while brltty runs
        (the last such port's); nothing otherwise. */
    std::optional<std::string> take (const std::vector<PortEvent>& events);

private:
    ProcessTable table;
    std::map<std::string, std::chrono::steady_clock::time_point> appearedAt;
};

} // namespace vx40::serial
