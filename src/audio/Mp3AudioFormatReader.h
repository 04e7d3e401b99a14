#pragma once

// An MP3 file as a JUCE audio source, for AudioThumbnail and playback through
// AudioFormatReaderSource. Decoded by libmpg123 a block at a time; the length
// comes from a walk over the frames, gapless as the check counts it.
//
// Only the whole frames at the file's start are read: a file that fails the
// check plays (and draws) what decoded before its fault, and nothing after.

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace vx40::audio
{

class Mp3Decoder;

class Mp3AudioFormatReader : public juce::AudioFormatReader
{
public:
    /** Takes `source` (deleted with the reader, or at once when it holds no
        MP3 frames libmpg123 can open: null then). */
    static std::unique_ptr<Mp3AudioFormatReader> create (juce::InputStream* source);

    ~Mp3AudioFormatReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    Mp3AudioFormatReader (juce::InputStream* source, juce::int64 audioStart, juce::int64 audioEnd);

    std::unique_ptr<Mp3Decoder> decoder;
    std::vector<float> block;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Mp3AudioFormatReader)
};

} // namespace vx40::audio
