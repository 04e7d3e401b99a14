#pragma once

// JUCE windows on a bare X server (Xvfb, no window manager), for the window
// tests and the window benchmark. Include it last: Xlib defines macros
// (KeyPress among them) that clash with JUCE's names.

#include <X11/Xlib.h>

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
