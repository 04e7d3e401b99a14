#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vx40::ui
{

class UnitApplyDialog;

/** The unit dialog's window: its close button and Escape go to the dialog,
    which asks before it stops units that are being written. */
class UnitApplyWindow : public juce::DialogWindow
{
public:
    UnitApplyWindow (const juce::String& title, juce::Colour background);

    void closeButtonPressed() override;
    bool escapeKeyPressed() override;
};

} // namespace vx40::ui
