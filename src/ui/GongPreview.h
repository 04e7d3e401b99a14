#pragma once

#include "DeviceGongAccess.h"
#include "WaveformView.h"

#include <audio/GongPlayer.h>
#include <audio/Mp3Check.h>

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <memory>
#include <string>

namespace vx40::ui
{

/**
    What a gong panel's play icon opens, in a CallOutBox: the gong's waveform,
    its duration and format, and Play/Stop with a line moving over the
    waveform as it plays. It also offers "Play the device's gong": the gong is
    read from the device into memory (nothing is saved), shown and played in
    place of the local file, and "Save..." then writes the bytes read.

    Checking the file and filling the waveform run on threads of the
    preview's own; the message thread never waits for the decoder. The audio
    output is opened at the first Play and closed with the preview.
*/
class GongPreview : public juce::Component,
                    private juce::Timer
{
public:
    /** Shows the local file `file` (none: a default File) and, when `device.read`
        is set, offers the device's gong. */
    GongPreview (const juce::File& file, DeviceGongAccess device, audio::GongPlayer::DeviceTypes audioDeviceTypes = {});
    ~GongPreview() override;

    /** Whether the shown sound is still being checked and loaded. */
    bool isLoading() const noexcept          { return loading; }

    /** Whether the device's gong is being read. */
    bool isReadingDevice() const noexcept    { return readingDevice; }

    /** Whether the device's gong (rather than the local file) is shown. */
    bool showsDeviceGong() const noexcept    { return deviceBytes != nullptr; }

    /** What the check found of the shown sound (valid once isLoading() is false). */
    const audio::Mp3Facts& getFacts() const noexcept    { return facts; }

    /** The line of texts under the waveform: duration and format, then any message. */
    juce::String getDescription() const      { return formatLabel.getText(); }
    juce::String getMessage() const          { return messageLabel.getText(); }

    const juce::AudioThumbnail& getThumbnail() const noexcept   { return thumbnail; }
    audio::GongPlayer& getPlayer() noexcept                           { return player; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    struct Loaded;

    void showSound (std::shared_ptr<const std::string> bytes, bool playWhenLoaded);
    void loaded (const std::shared_ptr<Loaded>& result);
    void togglePlay();
    void readDeviceGong();
    void deviceGongRead (const jobs::JobResult& result);
    void updateButtons();
    void timerCallback() override;

    const juce::File localFile;
    const DeviceGongAccess device;

    juce::AudioFormatManager formats;   // the thumbnail asks for one; it is given its readers ready-made
    juce::AudioThumbnailCache thumbnailCache { 1 };
    juce::AudioThumbnail thumbnail { 256, formats, thumbnailCache };

    juce::Label headingLabel, durationLabel, formatLabel, messageLabel;
    WaveformView waveform { thumbnail };
    juce::TextButton playButton { "Play" };
    juce::TextButton deviceButton { "Play the device's gong" };
    juce::TextButton saveButton { "Save..." };

    audio::Mp3Facts facts;
    std::shared_ptr<const std::string> deviceBytes;   // the device's gong, once read
    bool loading = false, readingDevice = false, playWhenLoaded = false;
    int thumbnailHash = 0;
    std::shared_ptr<std::atomic<bool>> loadCancelled;

    audio::GongPlayer player;

    // Last: gone first, its running load stopped before anything it reports to.
    juce::ThreadPool loader { 1 };

    friend struct GongPreviewProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GongPreview)
};

} // namespace vx40::ui
