#pragma once

#include "GongPathEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    One row of the window for one of the device's gong sounds: a title, the
    path of a local MP3 file, Browse and Write.

    The panel knows nothing about the device. Write asks first ("Confirm
    Overwrite"; before it "Not an MP3 File" when the file does not look like
    one) and, after "Yes", hands the path to onWrite; the owner does the
    transfer. A path that names no readable regular file is refused before
    any question (onCannotWrite). An MP3 file dropped onto the panel is taken like one chosen with
    Browse. The path field's tooltip tells what the file is (e.g. "MPEG-1
    Layer III, 128 kbit/s, 44.1 kHz, 12.4 s", or that it is not an MP3 file).
*/
class GongComponent : public juce::Component,
                      public juce::FileDragAndDropTarget,
                      private juce::AsyncUpdater
{
public:
    explicit GongComponent (const juce::String& title = TRANS ("Gong audio"));

    /** Called after the operator has agreed to write the file at `localPath`
        (as it was when Write was pressed) to the device. */
    std::function<void (const juce::String& localPath)> onWrite;

    /** Called instead of any question when Write is pressed with a path that
        names no readable regular file; `status` is the line to show. */
    std::function<void (const juce::String& status)> onCannotWrite;

    /** The path in the field, as chosen with Browse or typed by the operator. */
    juce::String getFileName() const;

    /** Puts a path into the field, as Browse does (the tooltip follows). */
    void setFileName (const juce::String& path);

    /** What the file in the field was found to be, as its tooltip shows it. */
    juce::String getFileDescription();

    /** Enables or disables Write and Browse; the owner disables them while a
        device job runs. The path field stays editable: a write has read its
        file's path when it started. */
    void setTransferControlsEnabled (bool enabled);

    /** Whether a written gong is read back and compared: the setting in the path
        field's popup menu ("Check the gong after writing"). */
    void setCheckAfterWriting (bool on);
    bool checksAfterWriting() const noexcept;

    /** The operator turned the check on or off. */
    std::function<void (bool on)> onCheckAfterWritingChanged;

    /** Names the panel and its controls for screen readers, e.g. "Gong audio". */
    void setAccessibleName (const juce::String& name);

    /** The folder Browse falls back to when the field names no file in an
        existing folder: the one last used (see onFolderUsed). */
    void setLastFolder (const juce::File& folder);

    /** Called with the folder of a file chosen with Browse. */
    std::function<void (const juce::File& folder)> onFolderUsed;

    /** Where Browse's dialog starts: the folder of the file in the field when
        that folder exists, else the last folder used (none: the dialog's own). */
    juce::File browseStartFolder() const;

    /** Replaces the file dialog behind Browse (for tests). The function returns
        the chosen file, or a default File when the operator cancelled. */
    void setFileChooserForTesting (std::function<juce::File()> chooser);

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void handleAsyncUpdate() override;
    void confirmWrite (const juce::String& localPath);
    void confirmOverwrite (const juce::String& localPath);
    juce::File chooseFileToOpen();
    void describeFile();

    juce::Label titleLabel;
    GongPathEditor pathEditor { "GongFileName" };
    juce::TextButton writeButton { "WriteButton" };
    juce::TextButton browseButton { "BrowseButton" };

    std::function<juce::File()> fileChooserOverride;
    juce::File lastFolder;

    friend struct GongComponentProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GongComponent)
};
