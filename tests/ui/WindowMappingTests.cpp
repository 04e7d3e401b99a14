// The program's window as the X server sees it: it goes onto the screen at
// its own size and place, not at a least size that it leaves once the
// content has been built.

#include "GuiTestSupport.h"

#include <app/MainWindow.h>

#include <gtest/gtest.h>

#include <optional>

#include "BareXServer.h"   // last: Xlib's macros clash with JUCE's names

namespace vx40::test
{

TEST (MainWindow, IsMappedAtItsOwnSizeAndPlace)
{
    // A second connection watches the windows that come onto the root, as a window manager would.
    auto* watcher = XOpenDisplay (nullptr);
    ASSERT_NE (watcher, nullptr);
    XSelectInput (watcher, DefaultRootWindow (watcher), SubstructureNotifyMask);
    XSync (watcher, False);

    {
        juce::ApplicationCommandManager commands;
        app::MainWindow window ("Orvek VX40 Configurator 0.8.0", commands, [] {}, noPorts());
        const auto handle = (Window) (juce::pointer_sized_int) window.getWindowHandle();
        const auto expected = window.getScreenBounds();
        ASSERT_EQ (expected.getWidth(), 640);
        ASSERT_EQ (expected.getHeight(), 444);   // the menu bar's 24 over the content's 420

        pumpMessages (200);
        XSync (watcher, False);

        std::optional<juce::Rectangle<int>> atMapping;
        juce::Rectangle<int> latest;
        int configuredAfterMapping = 0;

        while (XPending (watcher) > 0)
        {
            XEvent event;
            XNextEvent (watcher, &event);

            if (event.type == CreateNotify && event.xcreatewindow.window == handle)
                latest = { event.xcreatewindow.x, event.xcreatewindow.y, event.xcreatewindow.width, event.xcreatewindow.height };
            else if (event.type == ConfigureNotify && event.xconfigure.window == handle)
            {
                latest = { event.xconfigure.x, event.xconfigure.y, event.xconfigure.width, event.xconfigure.height };
                configuredAfterMapping += atMapping.has_value() ? 1 : 0;
            }
            else if (event.type == MapNotify && event.xmap.window == handle && ! atMapping.has_value())
                atMapping = latest;
        }

        ASSERT_TRUE (atMapping.has_value()) << "the window was never mapped";
        EXPECT_EQ (*atMapping, expected) << "the window appeared at " << atMapping->toString() << " first, not at "
                                         << expected.toString();
        EXPECT_EQ (configuredAfterMapping, 0) << "it moved or changed its size once it was on the screen";
    }

    XCloseDisplay (watcher);
}

} // namespace vx40::test
