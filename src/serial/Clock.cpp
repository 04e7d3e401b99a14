#include "Clock.h"

#include <thread>

namespace vx40::serial
{

namespace
{
    class SystemClock final : public Clock
    {
    public:
        TimePoint now() const override   { return std::chrono::steady_clock::now(); }

        void sleepFor (std::chrono::milliseconds duration) override
        {
            // sleep_for resumes after a signal with the time that is left.
            std::this_thread::sleep_for (duration);
        }
    };
}

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace vx40::serial
