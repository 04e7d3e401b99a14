#pragma once

#include "DeviceGongAccess.h"
#include "GongCollaborators.h"
#include "GongPathEditor.h"

#include <audio/GongPlayer.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vx40::audio { struct Mp3Facts; }

namespace vx40::ui
{

/**
    One row of the window for one of the device's gong sounds: a title, the
    path of a local MP3 file, Browse and Write.

    The panel knows nothing about the device. Write asks first ("Confirm
    Overwrite"; before it "Not an MP3 File" when the file does not pass the
    MP3 check) and, after "Yes", hands the path to onWrite; the owner does the
    transfer. A path that names no readable regular file is refused before
    any question (onCannotWrite). An MP3 file dropped onto the panel is taken like one chosen with
    Browse. The path field's tooltip tells what the file is (e.g. "MPEG-1
    Layer III, 128 kbit/s, 44.1 kHz, stereo, 12.4 s", or that it is not an MP3
    file).

    The play icon inside the path field's right end opens the gong's preview
    (GongPreview) in a callout over the panel: the file's waveform, duration
    and format, Play/Stop and, when the owner has given access to the device
    (setDeviceGongAccess), "Play the device's gong".

    The check decodes the whole file, which takes a while for a long one: it
    runs on a thread of the panel's own, and the message thread never waits
    for it. The tooltip follows when the check is done, and so does Write's
    question.
*/
class GongPreview;

class GongComponent : public juce::Component,
                      public juce::FileDragAndDropTarget,
                      private juce::AsyncUpdater
{
public:
    /** `collaborators`: Browse's dialog and the preview's outputs (the
        program's own unless a test hands in fixtures). */
    explicit GongComponent (GongCollaborators collaborators = {}, const juce::String& title = TRANS ("Gong audio"));
    ~GongComponent() override;

    /** Called after the operator has agreed to write the file at `localPath`
        (as it was when Write was pressed) to the device. */
    std::function<void (const juce::String& localPath)> onWrite;

    /** Called instead of any question when Write is pressed with a path that
        names no readable regular file; `status` is the line to show. */
    std::function<void (const juce::String& status)> onCannotWrite;

    /** Where Write goes, for its questions to name: the device file
        ("gongR.mp3") and the device, asked for when a question is shown
        ("the VX40 on ttyUSB0"). Without it they speak of "the device". */
    void setWriteTarget (const juce::String& deviceFile, std::function<juce::String()> describeDevice);

    /** The path in the field, as chosen with Browse or typed by the operator. */
    juce::String getFileName() const;

    /** Puts a path into the field, as Browse does (the tooltip follows). */
    void setFileName (const juce::String& path);

    /** What the file in the field was found to be, as its tooltip shows it
        (empty while the check runs). */
    juce::String getFileDescription();

    /** Whether a check of a file (for the tooltip, or before Write's question,
        also for a press of Write not yet handled) has not reported yet. */
    bool isCheckingFile() const noexcept;

    /** Enables or disables Write and Browse; the owner disables them while a
        device job runs. The path field stays editable: a write has read its
        file's path when it started. */
    void setTransferControlsEnabled (bool enabled);

    /** What a click on Write does (the menu's "Write gong"): the check and the
        questions, then onWrite. Nothing while Write is disabled. */
    void requestWrite();

    /** Whether a written gong is read back and compared: the setting in the path
        field's popup menu ("Check the gong after writing"). */
    void setCheckAfterWriting (bool on);
    bool checksAfterWriting() const noexcept;

    /** The operator turned the check on or off. */
    std::function<void (bool on)> onCheckAfterWritingChanged;

    /** What the preview may do with the device's gong; without it the
        preview shows the local file only. */
    void setDeviceGongAccess (DeviceGongAccess access);

    /** Opens the preview (as the play icon does), unless it is open. */
    void openPreview();

    /** The open preview, or null. */
    GongPreview* getOpenPreview() const noexcept   { return preview.get(); }

    /** Closes the preview at once: its sound stops, its output device is
        released, a read of the device's gong it started is stopped. */
    void closePreview();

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

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void handleAsyncUpdate() override;
    void confirmWrite (const juce::String& localPath);
    void confirmOverwrite (const juce::String& localPath);
    void describeFile();
    void askAboutNotMp3 (const juce::String& localPath);
    juce::String targetText() const;

    /** Checks the file at `path` on the checker thread, then calls `done` on
        the message thread (unless the panel has gone). The check gives up
        early when `cancelled` is set, or when the panel goes. */
    void checkInBackground (const juce::String& path, std::shared_ptr<std::atomic<bool>> cancelled,
                            std::function<void (const audio::Mp3Facts&)> done);

    juce::Label titleLabel;
    GongPathEditor pathEditor { "GongFileName" };
    juce::TextButton writeButton { "WriteButton" };
    juce::TextButton browseButton { "BrowseButton" };

    const GongCollaborators collaborators;
    juce::String targetFile;
    std::function<juce::String()> describeTargetDevice;
    juce::File lastFolder;

    DeviceGongAccess deviceGong;
    std::unique_ptr<GongPreview> preview;
    std::unique_ptr<juce::CallOutBox> previewBox;   // shows `preview`: goes first

    int checksRunning = 0;
    bool writeCheckRunning = false;
    std::shared_ptr<std::atomic<bool>> describeCancelled, closing = std::make_shared<std::atomic<bool>> (false);

    // Made at the first check (no idle thread for a panel never used); the
    // last member, so that it is gone, its running check stopped, before
    // anything that check's result would touch.
    std::unique_ptr<juce::ThreadPool> checker;

    friend struct GongComponentProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GongComponent)
};

} // namespace vx40::ui
