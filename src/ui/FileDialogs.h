#pragma once

#include <juce_core/juce_core.h>

/** Where the file dialogs open: the operator's desktop folder, or the home
    folder on a system that has no desktop folder (a name the dialog would
    otherwise put into its file-name field). */
inline juce::File fileDialogStartFolder()
{
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    return desktop.isDirectory() ? desktop : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}
