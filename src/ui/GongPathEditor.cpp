#include "GongPathEditor.h"

void GongPathEditor::addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* event)
{
    juce::TextEditor::addPopupMenuItems (menu, event);

    menu.addSeparator();
    menu.addItem (checkAfterWritingItem, TRANS ("Check the gong after writing (reads it back: twice the time)"),
                  true, checkAfterWriting);
}

void GongPathEditor::performPopupMenuAction (int menuItemId)
{
    if (menuItemId != checkAfterWritingItem)
    {
        juce::TextEditor::performPopupMenuAction (menuItemId);
        return;
    }

    checkAfterWriting = ! checkAfterWriting;

    if (onCheckAfterWritingChanged != nullptr)
        onCheckAfterWritingChanged (checkAfterWriting);
}
