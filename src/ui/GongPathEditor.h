#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    The path field of a gong panel: a text editor whose popup menu also holds
    "Check the gong after writing", a setting that reads every written gong
    back from the device and compares it. It doubles the time of a write, so
    it is off until the operator turns it on, and it is kept off the panel's
    own controls.
*/
class GongPathEditor : public juce::TextEditor
{
public:
    explicit GongPathEditor (const juce::String& name) : juce::TextEditor (name) {}

    void setCheckAfterWriting (bool on)      { checkAfterWriting = on; }
    bool checksAfterWriting() const noexcept { return checkAfterWriting; }

    /** The operator turned the check on or off in the popup menu. */
    std::function<void (bool on)> onCheckAfterWritingChanged;

    void addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* event) override;
    void performPopupMenuAction (int menuItemId) override;

    /** The menu item's id, beside the editor's own (cut, copy, paste...). */
    static constexpr int checkAfterWritingItem = 0x7640;

private:
    bool checkAfterWriting = false;
};
