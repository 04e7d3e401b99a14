#pragma once

#include "FileDialogs.h"
#include "GongCollaborators.h"
#include "PortSelector.h"
#include "UnitApplyDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vx40::ui
{

/**
    What the window's content asks outside itself: where its ports come from,
    the desktop's file dialogs, the questions it puts and where the gong
    previews play. Each starts as the program's own; a test hands in fixtures
    at construction instead.

    Each chooser returns the chosen file, or a default File for a cancelled
    dialog.
*/
struct WindowCollaborators
{
    /** The port list (the machine's own ports). */
    PortSelector::Lister listPorts = PortSelector::systemPorts;

    /** Both gong panels' Browse dialog and their previews' outputs. */
    GongCollaborators gongPanels;

    /** The gong save's dialog, given the name it suggests and the folder it opens in. */
    std::function<juce::File (const juce::String& suggestedName, const juce::File& startIn)> chooseGongSaveFile =
        [] (const juce::String& suggestedName, const juce::File& startIn)
        {
            return chooseMp3File ("Save gong file...", Mp3Dialog::save, suggestedName, startIn);
        };

    /** The save dialog of "Save unit..." and of "Save as unit bundle...": its title, the name it suggests, the folder it opens in. */
    std::function<juce::File (const juce::String& title, const juce::String& suggestedName, const juce::File& startIn)> chooseUnitSaveFile =
        [] (const juce::String& title, const juce::String& suggestedName, const juce::File& startIn)
        {
            return chooseUnitFile (title, Mp3Dialog::save, suggestedName, startIn);
        };

    /** The open dialog of "Apply unit...", given the folder it opens in. */
    std::function<juce::File (const juce::File& startIn)> chooseUnitOpenFile = [] (const juce::File& startIn)
    {
        return chooseUnitFile ("Apply unit...", Mp3Dialog::open, {}, startIn);
    };

    /** The model question of "Save as unit bundle...": given the models
        offered, it answers with one (empty: cancelled). Empty: the
        BundleModelDialog, which answers later. */
    std::function<juce::String (const juce::StringArray& offered)> chooseBundleModel;

    /** The unit dialog's report destination. Empty: the desktop's save dialog. */
    std::function<juce::File()> chooseReportFile;

    /** What the unit dialog runs on each unit of a checked bundle (jobs::applyUnit). */
    std::function<UnitApplyDialog::Work (jobs::CheckedBundle)> unitApplyWork = UnitApplyDialog::applyUnitWork;
};

} // namespace vx40::ui
