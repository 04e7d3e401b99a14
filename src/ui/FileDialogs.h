#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Which way an MP3 file dialog goes. */
enum class Mp3Dialog { open, save };

/** Runs the desktop's own file dialog (JUCE's where the desktop has none) for
    an MP3 file, starting in the operator's desktop folder, or the home folder
    on a system without one. A save asks before an existing file is replaced.
    Returns the chosen file, or a default File when the dialog was cancelled. */
inline juce::File chooseMp3File (const juce::String& title, Mp3Dialog kind)
{
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    const auto startFolder = desktop.isDirectory() ? desktop
                                                   : juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    juce::FileChooser chooser (title, startFolder, "*.mp3", true);

    const auto chosen = kind == Mp3Dialog::open ? chooser.browseForFileToOpen()
                                                : chooser.browseForFileToSave (true);
    return chosen ? chooser.getResult() : juce::File();
}
