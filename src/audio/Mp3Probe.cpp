/*
 * Judges from the first bytes of a file whether it holds MP3 audio and puts the finding into
 * words. probeMp3File reads up to 256 KiB and hands them to probeMp3 with the full file size. That
 * function measures an ID3v2 tag, if there is one, parses the four bytes behind it as a frame
 * header and estimates the playing time. Nothing is kept between calls, and an unreadable file
 * ends as a description, not as an error code.
 */
#include "Mp3Probe.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace
{
    // Bit rates in kbit/s by index 1..14; index 0 is "free", 15 is invalid.
    constexpr int bitratesV1[3][15] = {
        { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 },   // layer I
        { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },      // layer II
        { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 },       // layer III
    };

    // Shared by MPEG-2 and MPEG-2.5. The layer III row repeats layer II so that layer - 1 can
    // index both tables alike.
    constexpr int bitratesV2[3][15] = {
        { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },      // layer I
        { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },           // layers II and III
        { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },
    };

    constexpr int sampleRatesV1[3] = { 44100, 48000, 32000 };

    constexpr std::size_t id3HeaderSize = 10;

    /** The size of an ID3v2 tag at the start, header (and footer) included, or 0. */
    std::size_t id3TagSize (const std::string& head)
    {
        if (head.size() < id3HeaderSize || head.compare (0, 3, "ID3") != 0)
            return 0;

        // Unsigned bytes are needed here: a plain char may be signed, and then the comparison with
        // 0xFF would fail and the shifts would go wrong.
        const auto* b = reinterpret_cast<const unsigned char*> (head.data());

        // Version bytes are never 0xFF; the size is four 7-bit bytes.
        if (b[3] == 0xFF || b[4] == 0xFF || ((b[6] | b[7] | b[8] | b[9]) & 0x80) != 0)
            return 0;

        // Seven bits per byte, highest first: size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so the
        // tag takes 267 bytes with its header, or 277 with a footer.
        const std::size_t body = (std::size_t (b[6]) << 21) | (std::size_t (b[7]) << 14) | (std::size_t (b[8]) << 7) | b[9];
        const bool hasFooter = (b[5] & 0x10) != 0;

        return id3HeaderSize + body + (hasFooter ? id3HeaderSize : 0);
    }

    std::string rateText (int hz)
    {
        // 44100 -> "44.1 kHz", 11025 -> "11.025 kHz", 48000 -> "48 kHz"
        std::string text = std::to_string (hz / 1000);
        // Adding 1000 and dropping the first digit keeps leading zeros: 22050 has the remainder
        // 50, which becomes "1050", then "050", and after the trimming "22.05 kHz".
        auto fraction = std::to_string (1000 + hz % 1000).substr (1);

        while (! fraction.empty() && fraction.back() == '0')
            fraction.pop_back();

        return text + (fraction.empty() ? "" : "." + fraction) + " kHz";
    }

    std::string describe (const Mp3FrameHeader& frame, std::optional<double> seconds)
    {
        // Indexed by the layer number itself, so the empty first entry only fills place 0.
        static const char* const layers[] = { "", "I", "II", "III" };
        const auto version = frame.mpegVersion2x == 10 ? "MPEG-1" : frame.mpegVersion2x == 20 ? "MPEG-2" : "MPEG-2.5";

        std::string text = std::string (version) + " Layer " + layers[frame.layer];
        text += frame.bitrateKbps > 0 ? ", " + std::to_string (frame.bitrateKbps) + " kbit/s" : ", free bit rate";
        text += ", " + rateText (frame.sampleRateHz);

        if (seconds.has_value())
        {
            char duration[32];
            std::snprintf (duration, sizeof duration, ", %.1f s", *seconds);
            text += duration;
        }

        return text;
    }
}

std::optional<Mp3FrameHeader> parseMp3FrameHeader (const unsigned char* b)
{
    // 11 sync bits.
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0)
        return std::nullopt;

    // The two version bits and two layer bits sit next to each other in the second byte: 0xFB has
    // version bits 3 (MPEG-1) and layer bits 1 (layer III).
    const int versionBits = (b[1] >> 3) & 0x03;   // 00 MPEG-2.5, 01 reserved, 10 MPEG-2, 11 MPEG-1
    const int layerBits = (b[1] >> 1) & 0x03;     // 00 reserved, 01 III, 10 II, 11 I
    const int bitrateIndex = (b[2] >> 4) & 0x0F;
    const int sampleRateIndex = (b[2] >> 2) & 0x03;

    // These checks also keep the table lookups below in range: the bit rate rows end at index 14
    // and the sample rates at index 2.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 15 || sampleRateIndex == 3)
        return std::nullopt;

    Mp3FrameHeader frame;
    frame.mpegVersion2x = versionBits == 3 ? 10 : versionBits == 2 ? 20 : 25;
    // The bits count down as the layer counts up: 3 is layer I, 1 is layer III.
    frame.layer = 4 - layerBits;
    frame.bitrateKbps = (versionBits == 3 ? bitratesV1 : bitratesV2)[frame.layer - 1][bitrateIndex];
    // MPEG-2 halves the MPEG-1 rates and MPEG-2.5 quarters them: index 0 gives 44100, 22050 or
    // 11025 Hz.
    frame.sampleRateHz = sampleRatesV1[sampleRateIndex] / (frame.mpegVersion2x == 10 ? 1 : frame.mpegVersion2x == 20 ? 2 : 4);
    return frame;
}

Mp3Probe probeMp3 (const std::string& head, uint64_t fileSize)
{
    Mp3Probe probe;

    if (fileSize == 0 || head.empty())
    {
        probe.description = "not an MP3 file (empty)";
        return probe;
    }

    const auto tagSize = id3TagSize (head);
    probe.hasId3Tag = tagSize > 0;

    // Without a tag tagSize is 0, so the header is looked for at the very start. The length check
    // keeps the parser's four bytes inside head.
    if (head.size() >= tagSize + 4)
        probe.firstFrame = parseMp3FrameHeader (reinterpret_cast<const unsigned char*> (head.data()) + tagSize);

    // A tag alone is enough, even when no frame header was found or reached behind it.
    probe.looksLikeMp3 = probe.hasId3Tag || probe.firstFrame.has_value();

    if (probe.firstFrame.has_value())
    {
        // A free bit rate would divide by zero, and a tag claiming more than the file holds would
        // make the unsigned subtraction wrap. Otherwise 160000 bytes after the tag at 128 kbit/s
        // give 1280000 / 128000 = 10 s.
        if (probe.firstFrame->bitrateKbps > 0 && fileSize > tagSize)
            probe.seconds = double (fileSize - tagSize) * 8.0 / (probe.firstFrame->bitrateKbps * 1000.0);

        probe.description = describe (*probe.firstFrame, probe.seconds);
    }
    else if (probe.hasId3Tag && head.size() < tagSize + 4 && fileSize > head.size())
    {
        // Only when the file goes on past head; a file that was read whole gets the next message
        // instead.
        probe.description = "ID3 tag (a large one: the audio after it was not looked at)";
    }
    else if (probe.hasId3Tag)
    {
        probe.description = "ID3 tag, no MPEG audio frame found after it";
    }
    else
    {
        probe.description = "not an MP3 file (no ID3 tag, no MPEG audio frame header at its start)";
    }

    return probe;
}

Mp3Probe probeMp3File (const std::string& utf8Path)
{
    // Only regular files are looked into: a FIFO would block the reader.
    std::error_code error;
    const auto path = std::filesystem::u8path (utf8Path);

    // With the error argument a failed lookup returns false instead of throwing, so a missing path
    // ends here too.
    if (utf8Path.empty() || ! std::filesystem::is_regular_file (path, error))
    {
        Mp3Probe probe;
        probe.description = "not an MP3 file (no such file)";
        return probe;
    }

    const auto size = std::filesystem::file_size (path, error);
    std::ifstream in (path, std::ios::binary);

    // Enough for the usual ID3 tags (with cover art they can be larger: the
    // frame after those is then not looked at, the tag alone counts).
    std::string head (static_cast<std::size_t> (std::min<uint64_t> (error ? 0 : size, 256 * 1024)), '\0');
    // A file that is shorter than expected or could not be opened leaves fewer bytes than asked
    // for; gcount tells how many came, and none at all makes probeMp3 report an empty file.
    in.read (head.data(), static_cast<std::streamsize> (head.size()));
    head.resize (static_cast<std::size_t> (in.gcount()));

    // The full size goes along, not the length of head, because the playing time is worked out
    // from it.
    return probeMp3 (head, error ? 0 : size);
}
