#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vx40::ui
{

/**
    The phone-number list: Read and Write, the editor with the list, and the
    name of the device file they use, a field that service technicians show
    with Ctrl+Shift+N ("phone_numbers.txt" unless they change it).

    The panel moves nothing itself: Read calls onRead at once, Write asks
    "Confirm Overwrite" first and calls onWrite after "Yes"; the owner runs
    the job with the file name and the text as they are then. A list without
    a number (only blank and comment lines) is asked about in its own words,
    naming the device it would empty, with "No" the answer Return gives.

    It also keeps the list as the device was last known to hold it (after a
    Read or a Write that succeeded; nothing at the start), to tell whether the
    editor holds changes that quitting would lose.
*/
class PhoneListPanel : public juce::Component
{
public:
    PhoneListPanel();

    std::function<void()> onRead;
    std::function<void()> onWrite;

    /** The device a write goes to, for the questions: "the VX40 on ttyUSB0". */
    std::function<juce::String()> describeDevice;

    /** The device file Read and Write use, as typed (shown or not). */
    juce::String getDeviceFileName() const;

    /** The list as the editor holds it. */
    juce::String getText() const;

    /** Replaces the editor's text with a list read from the device, as one
        edit the operator can undo (Ctrl+Z brings back what the editor held).
        The device holds that list now. */
    void setText (const juce::String& list);

    /** `list` has been written to the device: the device holds it now. */
    void setWritten (const juce::String& list);

    /** Whether the editor holds a list other than the one the device was last
        known to hold: typed, or brought back with Ctrl+Z, and not written. */
    bool hasUnwrittenEdits() const;

    /** Write as its button does: asks "Confirm Overwrite", then calls onWrite;
        nothing while the button is disabled (a job runs). */
    void requestWrite();

    /** Shows or hides the file-name field with its label; it keeps its text. */
    void setFileNameShown (bool shown);
    bool isFileNameShown() const;

    /** While a job runs Read, Write and the file name are disabled. A list job
        also makes the editor read-only: a write sends what the editor showed
        when it started, and a read replaces the editor's text at its end. */
    void setJobRunning (bool running, bool listJob);

    void resized() override;

private:
    /** The list's editor: a list read from the device replaces its text as one
        undoable edit. TextEditor::setText() would throw the undo history away,
        and with it the operator's typing, which a Read must not cost. */
    struct ListEditor : public juce::TextEditor
    {
        void replaceAllAsOneEdit (const juce::String& text);
    };

    void confirmWrite();
    void confirmEmptyWrite();

    juce::TextButton readButton;
    juce::TextButton writeButton;
    juce::TextEditor fileNameEditor;
    juce::Label fileNameLabel;
    ListEditor editor;
    juce::String listOnDevice;   // what the last Read or Write left on the device, as far as known

    friend struct PhoneListPanelProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhoneListPanel)
};

} // namespace vx40::ui
