/*
 * Turns an MP3 stream into float samples for JUCE. create walks the frames to find the byte range
 * of the sound, then builds a reader whose decoder works on that range alone. readSamples moves
 * the decoder to the wanted place, decodes interleaved blocks and spreads them over JUCE's
 * separate channel buffers.
 */
#include "Mp3AudioFormatReader.h"

#include "Mp3Decoder.h"
#include "Mp3Frames.h"

namespace vx40::audio
{

namespace
{
    /** Samples decoded a block at a time, then spread over the channels. */
    constexpr int blockFrames = 4096;
}

std::unique_ptr<Mp3AudioFormatReader> Mp3AudioFormatReader::create (juce::InputStream* source)
{
    // Owned from here, so every early return deletes the stream; release() below passes that duty
    // to the reader.
    std::unique_ptr<juce::InputStream> owned (source);

    if (owned == nullptr)
        return nullptr;

    const auto frames = walkMp3Frames (*owned);

    if (frames.frameCount == 0)
        return nullptr;

    std::unique_ptr<Mp3AudioFormatReader> reader (new Mp3AudioFormatReader (owned.release(), frames.audioStart, frames.audioEnd));

    // The constructor cannot return a failure, so it shows here: a decoder that did not open, or
    // -1 from scanLength.
    if (! reader->decoder->isOpen() || reader->lengthInSamples < 0)
        return nullptr;

    return reader;
}

Mp3AudioFormatReader::Mp3AudioFormatReader (juce::InputStream* source, juce::int64 audioStart, juce::int64 audioEnd)
    : juce::AudioFormatReader (source, "MP3 file"),
      decoder (std::make_unique<Mp3Decoder> (*source, audioStart, audioEnd))
{
    if (! decoder->isOpen())
        return;

    sampleRate = decoder->getSampleRate();
    numChannels = static_cast<unsigned int> (decoder->getChannels());
    bitsPerSample = 32;
    usesFloatingPointData = true;
    lengthInSamples = decoder->scanLength();
    // Counted in floats, not frames: 4096 stereo frames need 8192.
    block.resize (static_cast<size_t> (blockFrames) * numChannels);
}

// The decoder goes before the stream it reads, which the base class deletes.
Mp3AudioFormatReader::~Mp3AudioFormatReader() = default;

bool Mp3AudioFormatReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                        juce::int64 startSampleInFile, int numSamples)
{
    // This silences what lies past the end and shortens numSamples: with 10000 samples in the
    // file, a request for 4096 from 8000 leaves 2000 to decode.
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                       startSampleInFile, numSamples, lengthInSamples);

    if (numSamples <= 0)
        return true;

    // Reading on from the last place costs nothing here; going back makes the decoder start over
    // and decode up to the target.
    if (! decoder->seek (startSampleInFile))
        return false;

    const auto channels = static_cast<int> (numChannels);
    const auto filled = std::min (numDestChannels, channels);   // the base class fills any others

    while (numSamples > 0)
    {
        const auto got = decoder->read (block.data(), std::min (numSamples, blockFrames));

        if (got <= 0)
            break;

        // The int pointers carry floats, as usesFloatingPointData tells JUCE. In a stereo block,
        // frame 3 of the right channel is at 3 * 2 + 1 = 7.
        for (int channel = 0; channel < filled; ++channel)
            if (auto* destination = reinterpret_cast<float*> (destChannels[channel]))
                for (int i = 0; i < got; ++i)
                    destination[startOffsetInDestBuffer + i] = block[static_cast<size_t> (i * channels + channel)];

        startOffsetInDestBuffer += got;
        numSamples -= got;
    }

    // Whatever did not decode (a fault in the file) is silence.
    for (int channel = 0; channel < filled; ++channel)
        if (destChannels[channel] != nullptr && numSamples > 0)
            juce::zeromem (destChannels[channel] + startOffsetInDestBuffer, static_cast<size_t> (numSamples) * sizeof (float));

    return true;
}

} // namespace vx40::audio
