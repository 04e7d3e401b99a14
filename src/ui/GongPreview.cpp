/*
 * Shows one gong at a time, first the local file and later, on request, the bytes read from the
 * device, with its waveform, duration and format. Both sources go through showSound, which drops
 * the previous sound and starts a background job; that job opens readers, checks the data and
 * posts its results to the message thread, where loaded fills in the labels and hands the player
 * its reader. Widgets and state flags are touched on the message thread only. Each load carries
 * its own cancel flag, so results of a superseded load are dropped. updateButtons derives the
 * buttons from the current state and has to follow each change to it.
 */
#include "GongPreview.h"

#include "Colours.h"

#include <audio/Mp3AudioFormatReader.h>

namespace vx40::ui
{

namespace
{
    constexpr int previewWidth = 460, previewHeight = 200;

    /** A stream over bytes that it keeps alive: a reader made over it may
        outlive the preview's own copy. */
    class SharedBytesStream : public juce::MemoryInputStream
    {
    public:
        // The base class is constructed before the member, so the data pointer and size are taken
        // before the move empties the argument. The stream refers to the bytes without copying
        // them (the false), which is why it has to share their ownership.
        explicit SharedBytesStream (std::shared_ptr<const std::string> bytesToRead)
            : juce::MemoryInputStream (bytesToRead->data(), bytesToRead->size(), false),
              bytes (std::move (bytesToRead))
        {
        }

    private:
        std::shared_ptr<const std::string> bytes;
    };

    // One decimal place: 12.44 gives "12.4 s".
    juce::String secondsText (double seconds)
    {
        return juce::String (seconds, 1) + " s";
    }

    juce::String fromUtf8 (const std::string& text)
    {
        return juce::String::fromUTF8 (text.data(), (int) text.size());
    }
}

/** What the loader hands to the message thread. */
struct GongPreview::Loaded
{
    audio::Mp3Facts facts;
    // A reader apart from the waveform's, so that playing and drawing each keep their own position
    // in the stream. It stays null when the data could not be opened as MP3.
    std::unique_ptr<juce::AudioFormatReader> playReader;
};

GongPreview::GongPreview (const juce::File& file, DeviceGongAccess deviceAccess, audio::GongPlayer::DeviceTypes audioDeviceTypes)
    : localFile (file), device (std::move (deviceAccess)), player (std::move (audioDeviceTypes))
{
    setTitle ("Gong preview");

    for (auto* label : { &headingLabel, &durationLabel, &formatLabel, &messageLabel })
    {
        addAndMakeVisible (*label);
        label->setColour (juce::Label::textColourId, juce::Colours::lightgrey);
        label->setFont (juce::Font (14.0f));
        // Text too long for its label is cut short, not squeezed.
        label->setMinimumHorizontalScale (1.0f);
    }

    headingLabel.setFont (juce::Font (15.0f, juce::Font::bold));
    durationLabel.setJustificationType (juce::Justification::centredRight);
    messageLabel.setColour (juce::Label::textColourId, juce::Colour (0xFFFFC870));

    addAndMakeVisible (waveform);
    addAndMakeVisible (playButton);
    addAndMakeVisible (deviceButton);
    // Added hidden; updateButtons shows it once there are device bytes to save.
    addChildComponent (saveButton);

    playButton.setTitle ("Play gong");
    playButton.onClick = [this] { togglePlay(); };
    deviceButton.onClick = [this] { readDeviceGong(); };
    deviceButton.setVisible (device.read != nullptr);
    saveButton.setTitle ("Save the device's gong");
    saveButton.onClick = [this]
    {
        if (deviceBytes != nullptr && device.save != nullptr)
        {
            // Where it went may be longer than the line: the tooltip has it whole.
            const auto status = device.save (*deviceBytes);
            messageLabel.setText (status, juce::dontSendNotification);
            messageLabel.setTooltip (status);
        }
    };

    headingLabel.setText (localFile == juce::File() ? juce::String ("No gong file chosen") : localFile.getFileName(),
                          juce::dontSendNotification);
    showSound (nullptr, false);
    setSize (previewWidth, previewHeight);
}

GongPreview::~GongPreview()
{
    // A read the preview started is of no use once it has gone.
    if (readingDevice && device.stopReading != nullptr)
        device.stopReading();

    if (loadCancelled != nullptr)
        *loadCancelled = true;

    player.release();
    thumbnail.clear();
}

// Null `bytes` means the local file. Runs on the message thread, and the old load is cancelled
// before anything is reset, so a result already queued from it cannot fill the cleared display
// again.
void GongPreview::showSound (std::shared_ptr<const std::string> bytes, bool playOnceLoaded)
{
    // Whatever was shown before goes: its sound, its waveform and its load.
    if (loadCancelled != nullptr)
        *loadCancelled = true;

    player.setSound (nullptr);
    thumbnail.clear();
    waveform.setPlayPosition (-1.0);
    facts = {};
    durationLabel.setText ({}, juce::dontSendNotification);
    formatLabel.setText ({}, juce::dontSendNotification);

    const bool fromDevice = bytes != nullptr;

    if (! fromDevice && localFile == juce::File())
    {
        // A load cancelled above never reaches loaded, so the flag has to be cleared here.
        loading = false;
        waveform.setEmptyText ("No sound");
        updateButtons();
        return;
    }

    loading = true;
    playWhenLoaded = playOnceLoaded;
    waveform.setEmptyText ("Checking...");
    // A new flag for each load, not the old one reset: the earlier job still holds its own, which
    // has to stay set.
    loadCancelled = std::make_shared<std::atomic<bool>> (false);

    juce::Component::SafePointer<GongPreview> self (this);
    loader.addJob ([self, file = localFile, bytes, cancelled = loadCancelled]
    {
        // Polled by the check as it runs, so a long file is given up early once another sound is
        // shown or the preview goes.
        const auto stop = [&] { return cancelled->load(); };
        auto result = std::make_shared<Loaded>();

        const auto open = [&]() -> juce::InputStream*
        {
            return bytes != nullptr ? new SharedBytesStream (bytes) : audio::openRegularFile (file).release();
        };

        // The waveform starts at once and fills on the thumbnail's thread
        // while this one checks the file: two decodes side by side, not one
        // after the other. A reader holds only the whole frames at the file's
        // start, so a file that fails the check shows no more than decoded.
        if (auto* stream = open())
        {
            if (auto reader = audio::Mp3AudioFormatReader::create (stream))
            {
                // Held in a shared box: the message may never be delivered, and the reader must then still go.
                auto box = std::make_shared<std::unique_ptr<audio::Mp3AudioFormatReader>> (std::move (reader));
                juce::MessageManager::callAsync ([self, box, cancelled]
                {
                    // The flag is looked at again here because the load may have been superseded
                    // after the message was posted. The new hash for each reader keeps the
                    // thumbnail from taking a cached waveform of an earlier sound for this one.
                    if (self != nullptr && ! cancelled->load())
                        self->thumbnail.setReader (box->release(), ++self->thumbnailHash);
                });

                if (auto* playStream = open())
                    result->playReader = audio::Mp3AudioFormatReader::create (playStream);
            }
        }

        if (bytes != nullptr)
        {
            SharedBytesStream stream (bytes);
            result->facts = audio::checkMp3 (stream, stop);
        }
        else
        {
            result->facts = audio::checkMp3File (file, stop);
        }

        // Posted after the waveform's message, so the thumbnail has its reader by the time loaded
        // runs.
        juce::MessageManager::callAsync ([self, result, cancelled]
        {
            if (self != nullptr && ! cancelled->load())
                self->loaded (result);
        });
    });

    updateButtons();
}

// deviceBytes tells which source the result belongs to: it is set just before the device's load
// starts, and that load cancels the local file's.
void GongPreview::loaded (const std::shared_ptr<Loaded>& result)
{
    loading = false;
    facts = result->facts;

    if (facts.decodes)
    {
        durationLabel.setText (secondsText (facts.seconds), juce::dontSendNotification);
        formatLabel.setText (fromUtf8 (audio::mp3FormatLine (facts)), juce::dontSendNotification);
    }
    else if (deviceBytes != nullptr)
    {
        formatLabel.setText ("The device's gong is not a playable MP3 (" + juce::String (deviceBytes->size()) + " bytes)",
                             juce::dontSendNotification);
    }
    else
    {
        formatLabel.setText (fromUtf8 (facts.description), juce::dontSendNotification);
    }

    // Goes by the decoded length, not by facts.decodes: a file that fails the check after some
    // seconds of sound still shows that part.
    waveform.setEmptyText (facts.seconds > 0.0 ? juce::String() : juce::String ("No sound"));
    player.setSound (std::move (result->playReader));
    // Comes after setSound and the cleared loading flag, since both decide whether Play is
    // enabled.
    updateButtons();

    if (playWhenLoaded && player.hasSound())
        togglePlay();
}

void GongPreview::togglePlay()
{
    if (player.isPlaying())
    {
        player.stop();
        updateButtons();
        return;
    }

    const auto problem = player.play();
    // An empty result means playing has started, and then this clears an older message.
    messageLabel.setText (problem, juce::dontSendNotification);

    if (problem.isEmpty())
        startTimerHz (30);

    updateButtons();
}

// The same button starts and cancels a read. Cancelling only asks for the stop: readingDevice
// stays set, and the button stays "Cancel", until deviceGongRead gets the job's result.
void GongPreview::readDeviceGong()
{
    if (readingDevice)
    {
        if (device.stopReading != nullptr)
            device.stopReading();
        return;
    }

    if (device.read == nullptr)
        return;

    player.stop();
    juce::Component::SafePointer<GongPreview> self (this);

    const bool started = device.read ([self] (const jobs::JobResult& result)
    {
        if (self != nullptr)
            self->deviceGongRead (result);
    });

    if (! started)
    {
        messageLabel.setText ("Another job is running", juce::dontSendNotification);
        return;
    }

    readingDevice = true;
    messageLabel.setText ("Reading " + device.deviceFile + "...", juce::dontSendNotification);
    updateButtons();
}

void GongPreview::deviceGongRead (const jobs::JobResult& result)
{
    readingDevice = false;

    // An empty gong is read whole: it is shown as what it is, no playable MP3.
    const bool empty = result.outcome == jobs::Outcome::emptyFile;

    // A failed or cancelled read changes only the message; the sound shown before stays and can
    // still be played.
    if (! result.succeeded() && ! empty)
    {
        messageLabel.setText (fromUtf8 (result.status), juce::dontSendNotification);
        updateButtons();
        return;
    }

    messageLabel.setText ({}, juce::dontSendNotification);
    headingLabel.setText (device.deviceFile + " on the device", juce::dontSendNotification);
    // Shared, because Save needs the bytes later while the loader's streams read them on other
    // threads.
    deviceBytes = std::make_shared<const std::string> (result.data);
    showSound (deviceBytes, true);
}

void GongPreview::updateButtons()
{
    const bool playing = player.isPlaying();
    playButton.setButtonText (playing ? "Stop" : "Play");
    // Stop is available whenever something plays; Play needs a finished load that gave the player
    // a sound.
    playButton.setEnabled (playing || (! loading && player.hasSound()));

    deviceButton.setButtonText (readingDevice ? "Cancel" : "Play the device's gong");
    // Depends on the bytes alone, so a device gong that is not playable can be saved too, and one
    // read earlier remains available after a later read fails.
    saveButton.setVisible (deviceBytes != nullptr && device.save != nullptr);
    saveButton.setEnabled (! readingDevice);

    if (! playing)
        waveform.setPlayPosition (-1.0);
}

// Moves the play position, and is also how the end of the sound is noticed: the first tick that
// finds the player stopped ends the timer and turns Stop back into Play.
void GongPreview::timerCallback()
{
    if (player.isPlaying())
    {
        waveform.setPlayPosition (player.getPositionSeconds());
        return;
    }

    stopTimer();
    updateButtons();
}

void GongPreview::paint (juce::Graphics& g)
{
    g.fillAll (colours::background);
}

// Fixed rows are cut from the top and bottom and the waveform takes the rest. At 460 by 200 the
// inset leaves 440 by 180; heading, buttons, two text lines and gaps take 107 of the height, so
// the waveform gets 73.
void GongPreview::resized()
{
    constexpr int lineHeight = 22, buttonHeight = 26, gap = 6;

    auto area = getLocalBounds().reduced (10);

    auto heading = area.removeFromTop (lineHeight);
    durationLabel.setBounds (heading.removeFromRight (80));
    headingLabel.setBounds (heading);
    area.removeFromTop (gap);

    auto buttons = area.removeFromBottom (buttonHeight);
    playButton.setBounds (buttons.removeFromLeft (80));
    buttons.removeFromLeft (gap);
    deviceButton.setBounds (buttons.removeFromLeft (180));
    saveButton.setBounds (buttons.removeFromRight (80));
    area.removeFromBottom (gap);

    messageLabel.setBounds (area.removeFromBottom (lineHeight));
    formatLabel.setBounds (area.removeFromBottom (lineHeight));
    area.removeFromBottom (gap / 2);
    waveform.setBounds (area);
}

} // namespace vx40::ui
