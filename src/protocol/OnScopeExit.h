#pragma once

#include <functional>
#include <utility>

namespace vx40::protocol
{

/**
    Calls its action exactly once when it goes out of scope, on a normal return
    and while an exception passes. Used to close a device file before the port
    is closed. It cannot be disarmed, copied or moved.
*/
class OnScopeExit
{
public:
    template <typename Action>
    explicit OnScopeExit (Action&& actionToRun)
        : action (std::forward<Action> (actionToRun))
    {
    }

    ~OnScopeExit()
    {
        action();
    }

    OnScopeExit (const OnScopeExit&) = delete;
    OnScopeExit& operator= (const OnScopeExit&) = delete;
    OnScopeExit (OnScopeExit&&) = delete;
    OnScopeExit& operator= (OnScopeExit&&) = delete;

private:
    std::function<void()> action;
};

} // namespace vx40::protocol
