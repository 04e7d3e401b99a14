#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vx40::ui
{

/**
    The path field of a gong panel: a text editor whose popup menu also holds
    "Check the gong after writing", a setting that reads every written gong
    back from the device and compares it. It doubles the time of a write, so
    it is off until the operator turns it on, and it is kept off the panel's
    own controls.

    A small play icon inside the field's right end opens the gong's preview
    (onPreview); the text stops short of it. It lives inside the field so
    that the panel's own controls keep their places.
*/
class GongPathEditor : public juce::TextEditor
{
public:
    explicit GongPathEditor (const juce::String& name);

    void setCheckAfterWriting (bool on)      { checkAfterWriting = on; }
    bool checksAfterWriting() const noexcept { return checkAfterWriting; }

    /** The operator turned the check on or off in the popup menu. */
    std::function<void (bool on)> onCheckAfterWritingChanged;

    void addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* event) override;
    void performPopupMenuAction (int menuItemId) override;

    /** The play icon was clicked. */
    std::function<void()> onPreview;

    /** The play icon, for the preview's callout to point at. */
    juce::Component& getPreviewButton() noexcept   { return previewButton; }

    void resized() override;

    /** The menu item's id, beside the editor's own (cut, copy, paste...). */
    static constexpr int checkAfterWritingItem = 0x7640;

private:
    friend struct GongPathEditorProbe;

    bool checkAfterWriting = false;
    juce::ShapeButton previewButton { "PreviewButton", juce::Colours::darkgrey, juce::Colours::black, juce::Colour (0xFF1060A0) };
};

} // namespace vx40::ui
