#pragma once

namespace vx40::app
{

// Repaints under Wine (Windows build only).
//
// JUCE 7 on Windows paints what a component asked to repaint when the monitor
// reports its vertical blank (IDXGIOutput::WaitForVBlank). Wine's DXGI does not
// implement that wait, so under Wine a JUCE window is painted once and never
// again: buttons, text and the status line stay as they were first drawn while
// clicks and typing still take effect. Under Wine a 60 Hz timer flushes every
// window's pending repaints instead. On Windows nothing here runs.
//
// It starts by itself: WineRepaint.cpp arms a one-shot Win32 thread timer while
// the program loads, and its first tick after the JUCE application exists
// starts the repaint timer on the message thread. The program needs no call.

/** True under Wine, whose ntdll exports wine_get_version (Windows' does not). */
bool runningUnderWine();

/** Under Wine, starts flushing every window's pending repaints 60 times a second
    (once; later calls do nothing). Call on the message thread. Returns whether
    the repaint timer runs. */
bool startWineRepaints();

} // namespace vx40::app
