#pragma once

// libmpg123 over a range of a JUCE stream: the frames that walkMp3Frames
// found, so that the tags around them never reach the decoder. Decodes to
// interleaved 32-bit floats, a block at a time, into the caller's buffer.
//
// Opened without resync (bytes that are not a frame are an error, never
// skipped) and gapless (the encoder's delay and padding, as the LAME header
// gives them, are left out of the sound and its length).

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

struct mpg123_handle_struct;

namespace vx40::audio
{

class Mp3Decoder
{
public:
    /** Decodes the bytes [start, end) of `source`, which must outlive the
        decoder and be read by nothing else meanwhile. */
    Mp3Decoder (juce::InputStream& source, juce::int64 start, juce::int64 end);
    ~Mp3Decoder();

    /** False when libmpg123 found no audio it can decode at the start. */
    bool isOpen() const noexcept               { return open; }

    /** What libmpg123 said last went wrong. */
    const std::string& getError() const noexcept  { return error; }

    int getSampleRate() const noexcept         { return sampleRate; }
    int getChannels() const noexcept           { return channels; }

    /** The length in sample frames, gapless, from a walk over every frame (no
        decoding); the position does not move. -1 when it cannot be had. */
    juce::int64 scanLength();

    /** Decodes up to `maxFrames` sample frames (interleaved: room for
        maxFrames * getChannels() floats). Returns the count; 0 at the end,
        -1 on an error (getError tells). */
    int read (float* destination, int maxFrames);

    /** Moves to the sample frame `target` from the start (decoding up to it;
        nothing to do when the decoder is there); false on an error, or when
        the sound ends before it. */
    bool seek (juce::int64 target);

private:
    struct Source;
    std::unique_ptr<Source> source;
    ::mpg123_handle_struct* handle = nullptr;
    bool open = false, failed = false;
    int sampleRate = 0, channels = 0;
    juce::int64 position = 0;   // sample frames read since the start
    std::string error;

    void fail (int code);

    JUCE_DECLARE_NON_COPYABLE (Mp3Decoder)
};

} // namespace vx40::audio
