#pragma once

// What the window holds (the editor's list, the gong panels' files) saved as
// a unit bundle, made from files: the files read and checked off the message
// thread, the questions a write of them would get (a list without a number,
// a gong that does not look like an MP3), then the model it is for, then
// where it goes. The bundle is made through jobs::makeUnitBundle, as
// vx40ctl unit make makes one.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace vx40::ui
{

struct WindowBundleRequest
{
    std::optional<juce::String> listText;      // the editor's list; none when it is empty
    juce::String gongPath, secondGongPath;     // the panels' files; empty for none
    juce::StringArray models;                  // offered, the first chosen at first
    juce::String programVersion;

    /** The model question (BundleModelDialog by default): the model, or empty when cancelled. */
    std::function<void (const juce::StringArray& models, std::function<void (const juce::String&)> chosen)> askModel;

    /** Where it goes (the desktop's save dialog by default): a default File when cancelled. */
    std::function<juce::File()> chooseDestination;

    /** How it ended, on the message thread: the status line's text, and whether it was saved. */
    std::function<void (const juce::String& status, bool saved)> ended;
};

/** Runs the whole save over `around`'s window, without waiting. */
void saveWindowAsBundle (juce::Component& around, WindowBundleRequest request);

} // namespace vx40::ui
