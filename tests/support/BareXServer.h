#pragma once

// JUCE windows on a bare X server (Xvfb, no window manager), for the window
// tests and the window benchmark. Include it last: Xlib defines macros
// (KeyPress among them) that clash with JUCE's names.

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <cstdio>

namespace vx40::test
{

/** A bare X server has not yet seen the window manager atoms that JUCE only
    looks up and then uses when it creates a window; a desktop always has them.
    Creates them, as a window manager would. Stay connected (close the display
    at the end): a bare server forgets its atoms when its last client leaves. */
inline Display* prepareBareXServer()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return nullptr;

    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                              "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                              "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL" })
        XInternAtom (display, name, False);

    XSync (display, False);
    return display;
}

/** Runs a benchmark's `body` (returning its exit status) with JUCE's GUI set
    up on the display, made ready with prepareBareXServer. Without a display it
    says so, naming `program`, and returns 2. */
template <typename Body>
int runWithJuceGui (const char* program, Body&& body)
{
    auto* atomKeeper = prepareBareXServer();
    if (atomKeeper == nullptr)
    {
        std::fprintf (stderr, "%s needs a display (try xvfb-run -a)\n", program);
        return 2;
    }

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        result = body();
        juce::DeletedAtShutdown::deleteAll();
    }

    XCloseDisplay (atomKeeper);
    return result;
}

} // namespace vx40::test
