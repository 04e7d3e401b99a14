// JUCE's GUI runs on the thread that sets it up: the tests run on that same
// (main) thread, and pump the message loop where something is asynchronous.
// The application object exists as in the program, but its life cycle is not run.

#include <app/VX40Application.h>
#include <ui/Settings.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace
{
    /** A bare X server (Xvfb, no window manager) has not yet seen the window
        manager atoms that JUCE only looks up and then uses when it creates a
        window; a desktop always has them. Create them, as a window manager would,
        and stay connected: a bare server forgets its atoms when its last client leaves. */
    Display* prepareBareXServer()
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
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    auto* atomKeeper = prepareBareXServer();

    juce::ScopedJuceInitialiser_GUI gui;

    // Windows of the tests remember into a file of their own, never the user's.
    const juce::TemporaryFile settingsFile (".xml");
    ConfiguratorSettings::setDefaultFileForTesting (settingsFile.getFile());

    VX40Application application;
    const auto result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();

    if (atomKeeper != nullptr)
        XCloseDisplay (atomKeeper);

    return result;
}
