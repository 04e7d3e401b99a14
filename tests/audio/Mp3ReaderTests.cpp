// The MP3 file as JUCE reads it for the waveform and for playback.

#include <audio/Mp3AudioFormatReader.h>
#include <audio/Mp3Check.h>

#include "Mp3Fixtures.h"
#include "TemporaryDirectory.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

namespace vx40::test
{

namespace
{
    std::unique_ptr<audio::Mp3AudioFormatReader> readerOver (const std::string& bytes)
    {
        // The last argument makes the stream keep its own copy of the data, so callers may pass a
        // temporary string that is gone before the reader is used.
        return audio::Mp3AudioFormatReader::create (new juce::MemoryInputStream (bytes.data(), bytes.size(), true));
    }

    /** Sign changes in [start, start + count) of one channel. */
    int zeroCrossings (const juce::AudioBuffer<float>& buffer, int channel, int start, int count)
    {
        int crossings = 0;
        // Starts one sample in, because each step compares a sample with the one before it and
        // must not look outside the range. Zero counts as positive, so a run of silence adds no
        // crossings.
        for (int i = start + 1; i < start + count; ++i)
            crossings += (buffer.getSample (channel, i - 1) < 0.0f) != (buffer.getSample (channel, i) < 0.0f) ? 1 : 0;
        return crossings;
    }
}

TEST (Mp3Reader, GivesTheToneAsTheCheckCountsIt)
{
    TemporaryDirectory folder;

    struct Case
    {
        const char* name;
        ToneMp3 tone;
    };

    const Case cases[] = {
        { "VBR stereo 44.1 kHz", { 44100, 2, 2.0, { "-V", "4" } } },
        { "CBR mono 16 kHz",     { 16000, 1, 1.5, { "-b", "32" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto mp3 = encodeToneWithLame (c.tone, folder.path(), "tone");
        const auto reader = readerOver (mp3);
        ASSERT_NE (reader, nullptr);

        EXPECT_EQ (reader->sampleRate, c.tone.sampleRate);
        EXPECT_EQ (static_cast<int> (reader->numChannels), c.tone.channels);
        EXPECT_TRUE (reader->usesFloatingPointData);
        // Seconds times rate, rounded to a whole sample: exactly 2.0 s at 44.1 kHz would be 88200.
        EXPECT_EQ (reader->lengthInSamples, std::llround (audio::checkMp3Bytes (mp3).seconds * c.tone.sampleRate))
            << "the same gapless length as the check decoded";

        // Two channels even for a mono file, so that the last check can see what the reader puts
        // in the right one.
        juce::AudioBuffer<float> sound (2, static_cast<int> (reader->lengthInSamples));
        ASSERT_TRUE (reader->read (&sound, 0, sound.getNumSamples(), 0, true, true));

        // 880 Hz: 1760 sign changes a second, near the start as near the end
        // (away from the encoder's near-silent delay and padding, where a file
        // without a LAME header keeps them).
        const int halfSecond = c.tone.sampleRate / 2, edge = c.tone.sampleRate / 10;
        // Half a second holds 880 crossings at either sample rate. At 44.1 kHz the first window
        // starts at sample 4410, and the last ends as far before the end.
        for (const int start : { edge, sound.getNumSamples() - halfSecond - edge })
            EXPECT_NEAR (zeroCrossings (sound, 0, start, halfSecond), 880, 20) << "at sample " << start;

        // Louder at the start than at the end, the left channel louder than the right.
        const auto startLevel = sound.getRMSLevel (0, 0, halfSecond);
        EXPECT_GT (startLevel, 0.2f);
        EXPECT_GT (startLevel, 2.0f * sound.getRMSLevel (0, sound.getNumSamples() - halfSecond, halfSecond));

        // The expected ratio of the channels is 32767 / 24000, about 1.37.
        if (c.tone.channels == 2)
            EXPECT_NEAR (startLevel / sound.getRMSLevel (1, 0, halfSecond), 32767.0f / 24000.0f, 0.05f);
        else
            EXPECT_EQ (sound.getRMSLevel (1, 0, halfSecond), startLevel) << "mono fills both channels";
    }
}

TEST (Mp3Reader, ReadsFromAnyPositionAsFromTheStart)
{
    TemporaryDirectory folder;
    const auto reader = readerOver (encodeToneWithLame ({ 44100, 2, 2.0, { "-V", "4" } }, folder.path(), "tone"));
    ASSERT_NE (reader, nullptr);

    const auto length = static_cast<int> (reader->lengthInSamples);
    juce::AudioBuffer<float> whole (2, length);
    // Read in one go from the start, this is the reference for the jumps below.
    ASSERT_TRUE (reader->read (&whole, 0, length, 0, true, true));

    // Backwards and forwards, across block and frame boundaries, and past the end.
    for (const int start : { 60000, 1000, 44100 + 577, length - 300 })
    {
        SCOPED_TRACE (start);
        // A new AudioBuffer is not cleared, so the zeros expected past the end must have been
        // written by the reader.
        juce::AudioBuffer<float> part (2, 5000);
        ASSERT_TRUE (reader->read (&part, 0, 5000, start, true, true));

        for (int i = 0; i < 5000; ++i)
        {
            // The last start leaves 300 samples of sound, and the other 4700 must be silence while
            // read() still succeeds.
            const float expected = start + i < length ? whole.getSample (0, start + i) : 0.0f;
            ASSERT_NEAR (part.getSample (0, i), expected, 1e-4f) << "sample " << start + i;
        }
    }
}

TEST (Mp3Reader, AFileThatFailsTheCheckGivesOnlyWhatDecodedBeforeItsFault)
{
    TemporaryDirectory folder;
    const auto good = encodeToneWithLame ({ 44100, 1, 2.0, { "-b", "64" } }, folder.path(), "tone");
    const auto whole = readerOver (good);
    // The bit rate is constant, so half of the bytes is about half of the time: some 1 s of sound,
    // followed by 3000 bytes that are no audio.
    const auto cut = readerOver (good.substr (0, good.size() / 2) + binaryTestData (3000, 2));

    ASSERT_NE (whole, nullptr);
    ASSERT_NE (cut, nullptr);
    // The tolerance is 0.05 s, or 2205 samples, since the cut rarely falls on a frame boundary.
    EXPECT_NEAR (double (cut->lengthInSamples), double (whole->lengthInSamples) / 2, 44100 * 0.05);

    // With no sound to give, create() returns null rather than a reader of length zero, so callers
    // must test for it.
    for (const auto& nothing : { std::string(), std::string ("RIFF....WAVEfmt "), binaryTestData (100000, 8),
                                 std::string ("ID3\x03\0\0\0\0\x01\0", 10) + std::string (128, '\0') })
        EXPECT_EQ (readerOver (nothing), nullptr);

    EXPECT_EQ (audio::Mp3AudioFormatReader::create (nullptr), nullptr);
}

} // namespace vx40::test
