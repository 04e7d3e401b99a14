#pragma once

// Waiting for something another thread or process brings about (a device
// that takes a command once it has finished its answer, a file a child
// writes): a hang guard, never a timing check.

#include <chrono>
#include <functional>
#include <thread>

namespace vx40::test
{

/** True once `condition` holds, looked at every 50 ms; false when it still does
    not after `limit`. */
inline bool eventually (const std::function<bool()>& condition,
                        std::chrono::milliseconds limit = std::chrono::seconds (10))
{
    constexpr auto step = std::chrono::milliseconds (50);

    for (auto waited = std::chrono::milliseconds (0); waited < limit && ! condition(); waited += step)
        std::this_thread::sleep_for (step);

    return condition();
}

} // namespace vx40::test
