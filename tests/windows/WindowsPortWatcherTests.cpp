// The COM-port change notices: the watcher's message-only window takes
// WM_DEVICECHANGE arrival and removal notices and hands them on; other
// device-change messages are not port changes.

#include "serial/PortWatcher.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>
#include <dbt.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vx40::test
{

namespace
{
    bool eventually (const std::atomic<int>& count, int expected)
    {
        for (int i = 0; i < 250 && count.load() < expected; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        return count.load() == expected;
    }
}

TEST (WindowsPortWatcher, ArrivalAndRemovalNoticesReachTheCallback)
{
    std::atomic<int> changes { 0 };
    auto watcher = serial::watchPorts ({}, [&] { ++changes; });
    ASSERT_NE (watcher, nullptr);
    EXPECT_EQ (watcher->changeDescriptor(), -1) << "changes come through the callback";

    const auto window = ::FindWindowExW (HWND_MESSAGE, nullptr, L"VX40PortWatcher", nullptr);
    ASSERT_NE (window, nullptr);

    // Arrival and removal notices carry a pointer: they can only be sent, not posted.
    const auto send = [window] (WPARAM kind)
    {
        DWORD_PTR result = 0;
        return ::SendMessageTimeoutW (window, WM_DEVICECHANGE, kind, 0, SMTO_BLOCK, 5000, &result) != 0;
    };

    ASSERT_TRUE (send (DBT_DEVICEARRIVAL));
    EXPECT_TRUE (eventually (changes, 1));

    ASSERT_TRUE (send (DBT_DEVNODES_CHANGED));
    ASSERT_TRUE (send (DBT_DEVICEREMOVECOMPLETE));
    EXPECT_TRUE (eventually (changes, 2)) << "only arrival and removal count";

    watcher.reset();
    EXPECT_EQ (::FindWindowExW (HWND_MESSAGE, nullptr, L"VX40PortWatcher", nullptr), nullptr) << "the window goes with the watcher";
}

} // namespace vx40::test
