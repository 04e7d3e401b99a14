#pragma once

// A look at the start of a file: is it MP3 audio the device can play? An MP3
// file starts with an ID3v2 tag or directly with an MPEG audio frame, whose
// 4-byte header names the MPEG version, the layer, the bit rate and the
// sample rate. Anything else (a WAV, a text, a half-downloaded page, nothing
// at all) is not sent without asking.

#include <cstdint>
#include <optional>
#include <string>

struct Mp3FrameHeader
{
    int mpegVersion2x = 0;    // 10 = MPEG-1, 20 = MPEG-2, 25 = MPEG-2.5
    int layer = 0;            // 1..3
    int bitrateKbps = 0;      // 0 for the "free" bit rate
    int sampleRateHz = 0;
};

/** The frame header in the 4 bytes at `bytes`, or nothing when they are not a
    valid one (sync bits, version, layer, bit rate and sample rate all checked). */
std::optional<Mp3FrameHeader> parseMp3FrameHeader (const unsigned char* bytes);

struct Mp3Probe
{
    bool looksLikeMp3 = false;
    bool hasId3Tag = false;
    std::optional<Mp3FrameHeader> firstFrame;
    std::optional<double> seconds;   // for a constant bit rate: the audio bytes at that rate

    /** What was found, for a tooltip: "MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, 12.4 s",
        "ID3 tag, no audio frame found", "not an MP3 file (empty)" ... */
    std::string description;
};

/** Looks at `head`, the first bytes of a file of `fileSize` bytes (a few KB are
    enough; an ID3 tag larger than what was given counts as a tag without a
    frame found). */
Mp3Probe probeMp3 (const std::string& head, uint64_t fileSize);

/** Reads the start of the file at `utf8Path` and probes it. A file that cannot
    be read is "not an MP3 file". */
Mp3Probe probeMp3File (const std::string& utf8Path);
