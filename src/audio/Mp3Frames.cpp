#include "Mp3Frames.h"

#include <cstring>
#include <cstdio>

namespace vx40::audio
{

namespace
{
    // Bit rates in kbit/s by index 1..14; index 0 is "free", 15 is invalid.
    constexpr int bitratesV1[3][15] = {
        { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 },   // layer I
        { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },      // layer II
        { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 },       // layer III
    };

    constexpr int bitratesV2[3][15] = {
        { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },      // layer I
        { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },           // layers II and III
        { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },
    };

    constexpr int sampleRatesV1[3] = { 44100, 48000, 32000 };

    constexpr int id3HeaderSize = 10;
    constexpr int id3v1Size = 128;
    constexpr int apeFooterSize = 32;

    /** Reads `count` bytes at `position`; false when there are not that many. */
    bool readAt (juce::InputStream& in, juce::int64 position, void* destination, int count)
    {
        return in.setPosition (position) && in.read (destination, count) == count;
    }

    uint32_t littleEndian32 (const unsigned char* b)
    {
        return uint32_t (b[0]) | uint32_t (b[1]) << 8 | uint32_t (b[2]) << 16 | uint32_t (b[3]) << 24;
    }

    /** The size of an ID3v2 tag at the start, header (and footer) included, or 0. */
    juce::int64 id3v2TagSize (juce::InputStream& in)
    {
        unsigned char b[id3HeaderSize];

        if (! readAt (in, 0, b, id3HeaderSize) || b[0] != 'I' || b[1] != 'D' || b[2] != '3')
            return 0;

        // Version bytes are never 0xFF; the size is four 7-bit bytes.
        if (b[3] == 0xFF || b[4] == 0xFF || ((b[6] | b[7] | b[8] | b[9]) & 0x80) != 0)
            return 0;

        const juce::int64 body = (juce::int64 (b[6]) << 21) | (juce::int64 (b[7]) << 14) | (juce::int64 (b[8]) << 7) | b[9];
        const bool hasFooter = (b[5] & 0x10) != 0;

        return id3HeaderSize + body + (hasFooter ? id3HeaderSize : 0);
    }

    /** Where the tags at the end of the file begin (an APEv2 tag, an ID3v1 tag
        after it, either or both), or `end` when there are none. Nothing before
        `audioStart` is taken for a tag. */
    juce::int64 endTagsStart (juce::InputStream& in, juce::int64 audioStart, juce::int64 end)
    {
        char id3v1[3];

        if (end - id3v1Size >= audioStart && readAt (in, end - id3v1Size, id3v1, 3) && juce::String (id3v1, 3) == "TAG")
            end -= id3v1Size;

        // An APE tag ends in a 32-byte footer: "APETAGEX", version, the size of
        // its items and footer, the item count and flags (bit 31: a header of
        // 32 bytes stands before the items as well).
        unsigned char footer[apeFooterSize];

        if (end - apeFooterSize >= audioStart && readAt (in, end - apeFooterSize, footer, apeFooterSize)
             && std::memcmp (footer, "APETAGEX", 8) == 0)
        {
            const auto size = juce::int64 (littleEndian32 (footer + 12));
            const auto total = size + ((littleEndian32 (footer + 20) & 0x80000000u) != 0 ? apeFooterSize : 0);

            if (size >= apeFooterSize && total <= end - audioStart)
                end -= total;
        }

        return end;
    }

    std::string secondsText (double seconds)
    {
        char text[32];
        std::snprintf (text, sizeof text, "%.1f s", seconds);
        return text;
    }
}

bool Mp3FrameHeader::sameStreamAs (const Mp3FrameHeader& other) const noexcept
{
    return mpegVersion2x == other.mpegVersion2x && layer == other.layer
        && sampleRateHz == other.sampleRateHz && channels == other.channels;
}

std::optional<Mp3FrameHeader> parseMp3FrameHeader (const unsigned char* b)
{
    // 11 sync bits.
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0)
        return std::nullopt;

    const int versionBits = (b[1] >> 3) & 0x03;   // 00 MPEG-2.5, 01 reserved, 10 MPEG-2, 11 MPEG-1
    const int layerBits = (b[1] >> 1) & 0x03;     // 00 reserved, 01 III, 10 II, 11 I
    const int bitrateIndex = (b[2] >> 4) & 0x0F;
    const int sampleRateIndex = (b[2] >> 2) & 0x03;
    const int padding = (b[2] >> 1) & 0x01;
    const int channelMode = (b[3] >> 6) & 0x03;   // 11 is mono

    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 15 || sampleRateIndex == 3)
        return std::nullopt;

    Mp3FrameHeader frame;
    frame.mpegVersion2x = versionBits == 3 ? 10 : versionBits == 2 ? 20 : 25;
    frame.layer = 4 - layerBits;
    frame.bitrateKbps = (versionBits == 3 ? bitratesV1 : bitratesV2)[frame.layer - 1][bitrateIndex];
    frame.sampleRateHz = sampleRatesV1[sampleRateIndex] / (frame.mpegVersion2x == 10 ? 1 : frame.mpegVersion2x == 20 ? 2 : 4);
    frame.channels = channelMode == 3 ? 1 : 2;

    // Layer I counts in 4-byte slots; MPEG-2 and 2.5 Layer III frames hold half
    // as many samples as MPEG-1's, in half the bytes at the same bit rate.
    const int bitsPerSecond = frame.bitrateKbps * 1000;
    const bool halfFrames = frame.layer == 3 && frame.mpegVersion2x != 10;

    if (frame.layer == 1)
    {
        frame.samplesPerFrame = 384;
        frame.frameBytes = (12 * bitsPerSecond / frame.sampleRateHz + padding) * 4;
    }
    else
    {
        frame.samplesPerFrame = halfFrames ? 576 : 1152;
        frame.frameBytes = (halfFrames ? 72 : 144) * bitsPerSecond / frame.sampleRateHz + padding;
    }

    if (frame.bitrateKbps == 0)
        frame.frameBytes = 0;

    return frame;
}

double Mp3Frames::framesSeconds() const
{
    return firstFrame.has_value() ? double (frameCount) * firstFrame->samplesPerFrame / firstFrame->sampleRateHz : 0.0;
}

Mp3Frames walkMp3Frames (juce::InputStream& in, const std::function<bool()>& stop)
{
    Mp3Frames frames;
    frames.fileBytes = std::max<juce::int64> (0, in.getTotalLength());

    if (frames.fileBytes == 0)
    {
        frames.problem = "empty";
        return frames;
    }

    frames.audioStart = id3v2TagSize (in);
    frames.hasId3v2Tag = frames.audioStart > 0;
    frames.audioEnd = frames.audioStart;

    const auto size = frames.fileBytes;
    int firstBitrate = 0;
    std::optional<Mp3FrameHeader> stoppedAt;   // a valid header whose frame does not fit

    // A read of 4 bytes a frame; the caller's stream buffers them.
    for (auto position = frames.audioStart; position + 4 <= size; )
    {
        if (stop != nullptr && (frames.frameCount & 255) == 0 && stop())
        {
            frames.problem = "stopped";
            return frames;
        }

        unsigned char bytes[4];

        if (! readAt (in, position, bytes, 4))
            break;

        const auto header = parseMp3FrameHeader (bytes);

        if (! header.has_value() || (frames.firstFrame.has_value() && ! header->sameStreamAs (*frames.firstFrame)))
            break;

        if (header->frameBytes == 0)
        {
            // The free bit rate gives no frame length in the header; such files
            // are rare, and no gong encoder makes them.
            frames.problem = "its frames have the free bit rate, which is not supported";
            return frames;
        }

        if (position + header->frameBytes > size)
        {
            stoppedAt = header;
            break;
        }

        if (! frames.firstFrame.has_value())
        {
            frames.firstFrame = header;
            firstBitrate = header->bitrateKbps;
        }

        frames.constantBitRate = frames.constantBitRate && header->bitrateKbps == firstBitrate;
        frames.frameCount += 1;
        position += header->frameBytes;
        frames.audioEnd = position;
    }

    if (frames.frameCount == 0)
    {
        frames.problem = frames.hasId3v2Tag && frames.audioStart >= size ? "an ID3 tag with no MPEG audio after it"
                       : frames.hasId3v2Tag ? "an ID3 tag, and no MPEG audio frame right after it"
                       : stoppedAt.has_value() ? "a single MPEG audio frame header, cut off"
                       : "no ID3 tag, no MPEG audio frame at its start";
        return frames;
    }

    // The frames must end where the file ends, or where its end tags begin.
    if (frames.audioEnd == size || frames.audioEnd == endTagsStart (in, frames.audioStart, size))
        return frames;

    const auto after = secondsText (frames.framesSeconds());

    if (stoppedAt.has_value())
        frames.problem = "cut off in its last frame, after " + after;
    else
        frames.problem = std::to_string (size - frames.audioEnd) + " bytes that are not MPEG audio after " + after;

    return frames;
}

} // namespace vx40::audio
