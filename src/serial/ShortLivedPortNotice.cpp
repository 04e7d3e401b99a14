/*
 * Pairs each USB serial port's appearance with its departure by event time; appearedAt outlives
 * the call, so the two events may arrive in different batches.
 */
#include "ShortLivedPortNotice.h"

namespace vx40::serial
{

namespace
{
    /** USB serial adapters and CDC-ACM devices: what brltty takes. */
    bool isUsbSerialPort (const std::string& name)
    {
        return name.rfind ("ttyUSB", 0) == 0 || name.rfind ("ttyACM", 0) == 0;
    }
}

std::optional<std::string> ShortLivedPortNotice::take (const std::vector<PortEvent>& events)
{
    std::optional<std::string> note;

    for (const auto& event : events)
    {
        if (! isUsbSerialPort (event.name))
            continue;

        if (event.appeared)
        {
            // A name that appears again gets the newer time, so its life counts from the latest
            // appearance.
            appearedAt[event.name] = event.at;
            continue;
        }

        const auto appeared = appearedAt.find (event.name);
        if (appeared == appearedAt.end())
            continue;

        // Inclusive: a port seen at 10 s and gone at 13 s still counts. The span is computed
        // before the erase, which invalidates the iterator.
        const bool shortLived = event.at - appeared->second <= shortLife;
        appearedAt.erase (appeared);

        // The process search runs only after a short life.
        if (shortLived && findProcessNamed ("brltty", table).has_value())
            note = event.name + " went away right after it appeared: brltty (a Braille display service) "
                                "takes USB serial adapters; remove it with: sudo apt remove brltty";
    }

    // A port that stayed is no longer of interest.
    if (! events.empty())
        for (auto it = appearedAt.begin(); it != appearedAt.end();)
            it = events.back().at - it->second > shortLife ? appearedAt.erase (it) : std::next (it);

    return note;
}

} // namespace vx40::serial
