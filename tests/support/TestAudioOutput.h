/*
 * Lets an AudioDeviceManager open, run and close an output without hardware. The manager gets the
 * device from the type's createDevice(); between start() and stop() the device's own thread pulls
 * blocks from the callback, measures them and drops them. Test, type and device share one record
 * through a shared_ptr, so it can still be read after the device is deleted. Its fields are atomic
 * because the audio thread updates them while the test reads. A second type offers no device, for
 * the path where opening an output must fail.
 */
#pragma once

// An audio output for tests, where there is no sound card: a device type with
// one stereo device whose thread asks its callback for 512 samples every
// 512 / 48000 s, as a sound card would, and keeps the loudest sample it was
// given. Hand it to an AudioDeviceManager before initialise():
//
//     manager.addAudioDeviceType (std::make_unique<TestAudioOutputType> (output));

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cmath>
#include <memory>

namespace vx40::test
{

/** What the device saw, shared with the test (the device may outlive a check). */
struct TestAudioOutputRecord
{
    // Counts calls of open() and is not lowered by close(), so a test can tell an output that was
    // kept open from one that was opened again.
    std::atomic<int> opens { 0 };
    std::atomic<bool> open { false };
    // Counted per channel: a stereo block adds 512, not 1024, so 48000 stands for one second of
    // sound.
    std::atomic<long long> samplesPulled { 0 };
    // The largest magnitude on either channel since the record was made; neither close() nor a new
    // start() resets it.
    std::atomic<float> peak { 0.0f };
};

class TestAudioOutputDevice : public juce::AudioIODevice, private juce::Thread
{
public:
    explicit TestAudioOutputDevice (std::shared_ptr<TestAudioOutputRecord> recordToKeep)
        : juce::AudioIODevice ("Test output", "Test"), juce::Thread ("Test audio output"), record (std::move (recordToKeep))
    {
    }

    // The thread uses the record and the callback, so it has to be stopped before these members
    // are destroyed.
    ~TestAudioOutputDevice() override   { close(); }

    juce::StringArray getOutputChannelNames() override     { return { "Left", "Right" }; }
    juce::StringArray getInputChannelNames() override      { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { sampleRate }; }
    juce::Array<int> getAvailableBufferSizes() override    { return { blockSize }; }
    int getDefaultBufferSize() override                    { return blockSize; }

    // Ignores the requested channels, rate and block size and cannot fail; JUCE takes an empty
    // string as success.
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
    {
        ++record->opens;
        record->open = true;
        isDeviceOpen = true;
        return {};
    }

    void close() override
    {
        stop();
        isDeviceOpen = false;
        record->open = false;
    }

    bool isOpen() override   { return isDeviceOpen; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        // A start() while the thread runs is ignored, so the first callback stays in place until
        // stop().
        if (newCallback == nullptr || isThreadRunning())
            return;

        callback = newCallback;
        // The callback prepares itself here, before the thread exists that will ask it for blocks.
        callback->audioDeviceAboutToStart (this);
        startThread();
    }

    void stop() override
    {
        if (! isThreadRunning())
            return;

        // stopThread wakes the wait in run() and allows it 2000 ms to finish. The callback is told
        // and cleared only afterwards, since run() uses the pointer without checking it.
        stopThread (2000);
        callback->audioDeviceStopped();
        callback = nullptr;
    }

    bool isPlaying() override                        { return isThreadRunning(); }
    juce::String getLastError() override             { return {}; }
    int getCurrentBufferSizeSamples() override       { return blockSize; }
    double getCurrentSampleRate() override           { return sampleRate; }
    int getCurrentBitDepth() override                { return 32; }
    // 3 sets bits 0 and 1: both the left and the right channel are active.
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override  { return 0; }
    int getOutputLatencyInSamples() override         { return 0; }
    int getInputLatencyInSamples() override          { return 0; }

private:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    void run() override
    {
        juce::AudioBuffer<float> buffer (2, blockSize);

        while (! threadShouldExit())
        {
            // A callback that writes nothing is then measured as silence, not as the block before.
            buffer.clear();
            callback->audioDeviceIOCallbackWithContext (nullptr, 0, buffer.getArrayOfWritePointers(), 2, blockSize, {});

            const auto loudest = juce::jmax (buffer.getMagnitude (0, 0, blockSize), buffer.getMagnitude (1, 0, blockSize));

            if (loudest > record->peak)
                record->peak = loudest;

            record->samplesPulled += blockSize;
            // 1000 * 512 / 48000 is 10.67, rounded to 11 ms, so sound is pulled slightly slower
            // than in real time.
            wait ((int) std::lround (1000.0 * blockSize / sampleRate));
        }
    }

    std::shared_ptr<TestAudioOutputRecord> record;
    juce::AudioIODeviceCallback* callback = nullptr;
    bool isDeviceOpen = false;
};

class TestAudioOutputType : public juce::AudioIODeviceType
{
public:
    explicit TestAudioOutputType (std::shared_ptr<TestAudioOutputRecord> recordToKeep)
        : juce::AudioIODeviceType ("Test"), record (std::move (recordToKeep))
    {
    }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : juce::StringArray ("Test output");
    }
    // -1 means no device, as there are no inputs; 0 is the single output.
    int getDefaultDeviceIndex (bool forInput) const override   { return forInput ? -1 : 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device != nullptr && ! asInput ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override   { return true; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        // The caller owns the new device. The name has to match the one getDeviceNames() lists;
        // any other gives nullptr.
        return outputName == "Test output" ? new TestAudioOutputDevice (record) : nullptr;
    }

private:
    std::shared_ptr<TestAudioOutputRecord> record;
};

/** A device type with no devices at all: a machine without a sound card. */
class NoAudioOutputType : public juce::AudioIODeviceType
{
public:
    NoAudioOutputType() : juce::AudioIODeviceType ("None") {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override                  { return {}; }
    int getDefaultDeviceIndex (bool) const override                          { return -1; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override         { return -1; }
    bool hasSeparateInputsAndOutputs() const override                        { return true; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override   { return nullptr; }
};

} // namespace vx40::test
