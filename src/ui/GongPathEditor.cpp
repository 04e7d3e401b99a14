#include "GongPathEditor.h"

namespace vx40::ui
{

GongPathEditor::GongPathEditor (const juce::String& name)
    : juce::TextEditor (name)
{
    juce::Path triangle;
    triangle.addTriangle (0.0f, 0.0f, 0.0f, 1.0f, 0.87f, 0.5f);
    previewButton.setShape (triangle, false, true, false);
    previewButton.setTooltip (TRANS ("Hear the gong and see its waveform"));
    previewButton.setTitle ("Preview gong");
    previewButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    previewButton.onClick = [this]
    {
        if (onPreview != nullptr)
            onPreview();
    };
    addAndMakeVisible (previewButton);
}

void GongPathEditor::resized()
{
    // A square at the right end, inset from the field's outline; the text's
    // right border keeps long paths from running under it. (setBorder lays
    // the editor out again, so it is called only when the border changes.)
    const auto side = juce::jmax (8, getHeight() - 10);
    const juce::BorderSize<int> border { 1, 1, 1, side + 10 };

    if (getBorder() != border)
    {
        setBorder (border);
        return;
    }

    juce::TextEditor::resized();
    previewButton.setBounds (getLocalBounds().removeFromRight (side + 8).withSizeKeepingCentre (side, side));
}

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

} // namespace vx40::ui
