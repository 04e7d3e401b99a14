#include "WineRepaint.h"

#include <juce_gui_basics/juce_gui_basics.h>

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace vx40::app
{

namespace
{

/** Flushes the pending repaints of every window, as JUCE does on a vertical blank. */
class WineRepaintTimer final : public juce::Timer,
                               public juce::DeletedAtShutdown
{
public:
    WineRepaintTimer()           { startTimerHz (60); }
    ~WineRepaintTimer() override { stopTimer(); clearSingletonInstance(); }

    void timerCallback() override
    {
        // A flush can dispatch WM_PAINT, and painting can close a window: look
        // each peer up again rather than keeping pointers.
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
            if (auto* peer = juce::ComponentPeer::getPeer (i))
                peer->performAnyPendingRepaintsNow();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (WineRepaintTimer)
    JUCE_DECLARE_NON_COPYABLE (WineRepaintTimer)
};

/** The one-shot start: a Win32 thread timer armed while the program loads,
    on the thread that becomes JUCE's message thread. Its ticks come through
    the message loop (DispatchMessage calls this), so the first one after the
    application object and its MessageManager exist starts the repaint timer. */
void CALLBACK startWhenApplicationRuns (HWND, UINT, UINT_PTR timerId, DWORD)
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr
         || juce::JUCEApplicationBase::getInstance() == nullptr)
        return;

    ::KillTimer (nullptr, timerId);
    startWineRepaints();
}

struct StartAtLaunch
{
    StartAtLaunch()
    {
        if (runningUnderWine())
            ::SetTimer (nullptr, 0, 50, startWhenApplicationRuns);
    }
};

JUCE_IMPLEMENT_SINGLETON (WineRepaintTimer)

const StartAtLaunch startAtLaunch;

} // namespace

bool runningUnderWine()
{
    const HMODULE ntdll = ::GetModuleHandleW (L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress (ntdll, "wine_get_version") != nullptr;
}

bool startWineRepaints()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! runningUnderWine())
        return false;

    WineRepaintTimer::getInstance();
    return true;
}

} // namespace vx40::app
