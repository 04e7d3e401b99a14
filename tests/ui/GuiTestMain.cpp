// JUCE's GUI runs on the thread that sets it up: the tests run on that same
// (main) thread, and pump the message loop where something is asynchronous.
// The application object exists as in the program, but its life cycle is not run.

#include <app/VX40Application.h>

#include <gtest/gtest.h>

#include "GuiTestSupport.h"   // before X11's headers, whose macros clash with JUCE's names
#include "BareXServer.h"
#include "PrivateStateHome.h"   // the jobs the windows run are logged in a temporary folder

int main (int argc, char** argv)
{
    using namespace vx40;
    using namespace vx40::test;

    ::testing::InitGoogleTest (&argc, argv);
    auto* atomKeeper = prepareBareXServer();

    juce::ScopedJuceInitialiser_GUI gui;

    // Windows of the tests remember into a folder of their own, never the user's.
    const OwnSettingsHome settings;

    app::VX40Application application;
    const auto result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();

    if (atomKeeper != nullptr)
        XCloseDisplay (atomKeeper);

    return result;
}
