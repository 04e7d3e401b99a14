#pragma once

#include "FileDialogs.h"

#include <audio/GongPlayer.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vx40::ui
{

/**
    What a gong panel asks outside itself: the desktop's open dialog behind
    Browse and the outputs its preview plays to. Each starts as the program's
    own; a test hands in fixtures at construction instead.
*/
struct GongCollaborators
{
    /** Browse's open dialog, given the folder it opens in; returns the chosen
        file, or a default File for a cancelled dialog. */
    std::function<juce::File (const juce::File& startIn)> chooseOpenFile = [] (const juce::File& startIn)
    {
        return chooseMp3File ("Select a file to open...", Mp3Dialog::open, {}, startIn);
    };

    /** The audio device types the preview's output is chosen from; empty (or
        adding none): the system's own. */
    audio::GongPlayer::DeviceTypes audioDeviceTypes;
};

} // namespace vx40::ui
