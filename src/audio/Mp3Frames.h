#pragma once

// The frames of an MP3 file, found by walking from one frame header to the
// next. An MP3 file is an optional ID3v2 tag, then MPEG audio frames back to
// back, then optionally an APE tag and an ID3v1 tag. Each frame's 4-byte
// header names the MPEG version, layer, bit rate, sample rate and padding,
// which give the frame's length; so the walk tells where the audio ends, and
// whether the last frame is whole, without decoding anything.

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <string>

namespace vx40::audio
{

struct Mp3FrameHeader
{
    int mpegVersion2x = 0;     // 10 = MPEG-1, 20 = MPEG-2, 25 = MPEG-2.5
    int layer = 0;             // 1..3
    int bitrateKbps = 0;       // 0 for the "free" bit rate
    int sampleRateHz = 0;
    int channels = 0;          // 1 for the mono channel mode, else 2
    int frameBytes = 0;        // header included; 0 for the free bit rate
    int samplesPerFrame = 0;

    /** Whether frames with `other` may follow this one in one stream. */
    bool sameStreamAs (const Mp3FrameHeader& other) const noexcept;
};

/** The frame header in the 4 bytes at `bytes`, or nothing when they are not a
    valid one (sync bits, version, layer, bit rate and sample rate all checked). */
std::optional<Mp3FrameHeader> parseMp3FrameHeader (const unsigned char* bytes);

struct Mp3Frames
{
    juce::int64 fileBytes = 0;
    bool hasId3v2Tag = false;

    /** The whole frames of one format that follow each other from the start
        (after an ID3v2 tag): [audioStart, audioEnd). */
    juce::int64 audioStart = 0, audioEnd = 0;
    juce::int64 frameCount = 0;
    std::optional<Mp3FrameHeader> firstFrame;
    bool constantBitRate = true;

    /** Why these frames are not the whole file after its tags (empty when they are):
        "empty", "cut off in its last frame, after 2.4 s", ... */
    std::string problem;

    /** The time the whole frames stand for (the encoder's delay and padding included). */
    double framesSeconds() const;
};

/** Walks the frames of the file in `in`, from its start to its end; `stop`
    (when given) is asked now and then whether to give up. */
Mp3Frames walkMp3Frames (juce::InputStream& in, const std::function<bool()>& stop = {});

} // namespace vx40::audio
