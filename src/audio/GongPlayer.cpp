#include "GongPlayer.h"

namespace vx40::audio
{

namespace
{
    // About 0.7 s at 48 kHz: enough to ride out a stalled disk.
    constexpr int readAheadSamples = 32768;
}

GongPlayer::GongPlayer (DeviceTypes types)
    : deviceTypes (std::move (types))
{
}

GongPlayer::~GongPlayer()
{
    release();
    transport.setSource (nullptr);
    readAhead.stopThread (2000);
}

void GongPlayer::setSound (std::unique_ptr<juce::AudioFormatReader> reader)
{
    transport.stop();
    transport.setSource (nullptr);
    source.reset();

    if (reader == nullptr)
        return;

    const auto sampleRate = reader->sampleRate;
    const auto channels = (int) reader->numChannels;
    source = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);

    if (! readAhead.isThreadRunning())
        readAhead.startThread();

    // The transport converts the gong's rate (16 kHz, 44.1 kHz...) to the device's.
    transport.setSource (source.get(), readAheadSamples, &readAhead, sampleRate, juce::jmax (2, channels));
}

bool GongPlayer::openOutput()
{
    if (manager != nullptr)
        return true;

    auto opened = std::make_unique<juce::AudioDeviceManager>();

    if (deviceTypes != nullptr)
        deviceTypes (*opened);

    // No inputs, a stereo output; a mono gong plays on both sides. When no
    // device opens (no sound card, or the system gives none to this user),
    // the manager is left without a current device.
    opened->initialiseWithDefaultDevices (0, 2);

    if (opened->getCurrentAudioDevice() == nullptr)
        return false;

    manager = std::move (opened);
    sourcePlayer.setSource (&transport);
    manager->addAudioCallback (&sourcePlayer);
    return true;
}

juce::String GongPlayer::play()
{
    if (source == nullptr)
        return {};

    if (! openOutput())
        return "No audio output device";

    transport.setPosition (0.0);
    transport.start();
    return {};
}

void GongPlayer::stop()
{
    transport.stop();
}

bool GongPlayer::isPlaying() const
{
    return transport.isPlaying();
}

double GongPlayer::getPositionSeconds() const
{
    return transport.getCurrentPosition();
}

void GongPlayer::release()
{
    transport.stop();

    if (manager == nullptr)
        return;

    manager->removeAudioCallback (&sourcePlayer);
    sourcePlayer.setSource (nullptr);
    manager->closeAudioDevice();
    manager.reset();
}

} // namespace vx40::audio
