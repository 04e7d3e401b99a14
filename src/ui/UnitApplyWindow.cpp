/*
 * Routes both ways of closing the window through the dialog's requestClose, and ends the modal
 * state directly when the content is some other component.
 */
#include "UnitApplyWindow.h"

#include "UnitApplyDialog.h"

namespace vx40::ui
{

UnitApplyWindow::UnitApplyWindow (const juce::String& title, juce::Colour background)
    : juce::DialogWindow (title, background, true, true)
{
}

void UnitApplyWindow::closeButtonPressed()
{
    if (auto* dialog = dynamic_cast<UnitApplyDialog*> (getContentComponent()))
        dialog->requestClose();
    else
        exitModalState (0);
}

bool UnitApplyWindow::escapeKeyPressed()
{
    closeButtonPressed();
    return true;
}

} // namespace vx40::ui
