#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vx40::ui
{

/** Which way an MP3 file dialog goes. */
enum class Mp3Dialog { open, save };

/** Runs the desktop's own file dialog (JUCE's where the desktop has none) for
    an MP3 file, starting in `startIn` when that is a folder, else in the
    operator's desktop folder, or the home folder on a system without one. A
    save offers `suggestedName` in that folder and asks before an existing file
    is replaced. Returns the chosen file, or a default File when the dialog was
    cancelled. */
inline juce::File chooseFileOfPattern (const juce::String& title, Mp3Dialog kind, const juce::String& pattern,
                                       const juce::String& suggestedName, const juce::File& startIn)
{
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    const auto startFolder = startIn.isDirectory() ? startIn
                           : desktop.isDirectory() ? desktop
                                                   : juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // The desktop's dialogs (zenity, kdialog) take the last part of the starting
    // location as the file name to offer: give a save the name, not the folder's.
    const auto start = kind == Mp3Dialog::save && suggestedName.isNotEmpty() ? startFolder.getChildFile (suggestedName)
                                                                             : startFolder;

    juce::FileChooser chooser (title, start, pattern, true);

    const auto chosen = kind == Mp3Dialog::open ? chooser.browseForFileToOpen()
                                                : chooser.browseForFileToSave (true);
    return chosen ? chooser.getResult() : juce::File();
}

inline juce::File chooseMp3File (const juce::String& title, Mp3Dialog kind, const juce::String& suggestedName = {},
                                 const juce::File& startIn = {})
{
    return chooseFileOfPattern (title, kind, "*.mp3", suggestedName, startIn);
}

/** The same dialog for a unit bundle (.vx40unit). */
inline juce::File chooseUnitFile (const juce::String& title, Mp3Dialog kind, const juce::String& suggestedName = {},
                                  const juce::File& startIn = {})
{
    return chooseFileOfPattern (title, kind, "*.vx40unit", suggestedName, startIn);
}

} // namespace vx40::ui
