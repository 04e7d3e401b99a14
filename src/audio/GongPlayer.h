#pragma once

// Plays one gong through the system's default audio output.
//
// The output is opened at the first play(), not when the player is made, and
// closed by release() or the destructor: a program that only shows a gong
// never holds the sound card, nor pays for opening it at start-up.
//
// The sound is decoded on a read-ahead thread of the player's own, not on
// the audio thread, so a slow disk or a long decode cannot make it stutter.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

namespace vx40::audio
{

class GongPlayer
{
public:
    /** Adds the device types the output is chosen from; left empty, the
        system's own (ALSA, WASAPI...). Tests hand in a type of their own. */
    using DeviceTypes = std::function<void (juce::AudioDeviceManager&)>;

    explicit GongPlayer (DeviceTypes deviceTypes = {});
    ~GongPlayer();

    /** The sound to play (the player keeps the reader); null: none. Stops what plays. */
    void setSound (std::unique_ptr<juce::AudioFormatReader> reader);
    bool hasSound() const noexcept   { return source != nullptr; }

    /** Plays the sound from its start, opening the output first when it is
        not open. Returns what went wrong ("No audio output device"), or
        nothing when it plays. */
    juce::String play();

    void stop();
    bool isPlaying() const;

    /** Where the sound is, in seconds from its start (0 before any play). */
    double getPositionSeconds() const;

    /** Whether an output device is open now. */
    bool holdsOutput() const noexcept   { return manager != nullptr; }

    /** Stops and closes the output device; the next play() opens it again. */
    void release();

private:
    bool openOutput();

    DeviceTypes deviceTypes;
    std::unique_ptr<juce::AudioDeviceManager> manager;
    juce::AudioSourcePlayer sourcePlayer;
    juce::AudioTransportSource transport;
    std::unique_ptr<juce::AudioFormatReaderSource> source;
    juce::TimeSliceThread readAhead { "Gong read-ahead" };

    JUCE_DECLARE_NON_COPYABLE (GongPlayer)
};

} // namespace vx40::audio
