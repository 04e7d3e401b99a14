/*
 * Judges whether a stream is MP3 sound that plays to its end, and gathers the verdict and the
 * format in an Mp3Facts. checkMp3 works in two passes: walkMp3Frames finds the frames and their
 * byte range, then an Mp3Decoder decodes that range. An empty problem string means that nothing
 * has failed so far, and the description is made from it last. The entry points for files and for
 * memory prepare a stream and pass it to checkMp3.
 */
#include "Mp3Check.h"

#include "Mp3Decoder.h"
#include "Mp3Frames.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace vx40::audio
{

namespace
{
    /** The decoder's block: a few thousand samples a time, whatever the
        file's length, so that a long file never lies in memory as floats. */
    constexpr int blockFrames = 4096;

    std::string rateText (int hz)
    {
        // 44100 -> "44.1 kHz", 11025 -> "11.025 kHz", 48000 -> "48 kHz"
        std::string text = std::to_string (hz / 1000);
        // Adding 1000 keeps the leading zeros: 11025 leaves 25, which becomes 1025 and then "025",
        // not "25".
        auto fraction = std::to_string (1000 + hz % 1000).substr (1);

        while (! fraction.empty() && fraction.back() == '0')
            fraction.pop_back();

        return text + (fraction.empty() ? "" : "." + fraction) + " kHz";
    }

    std::string describe (const Mp3Facts& facts)
    {
        if (! facts.decodes)
            return "not an MP3 file (" + facts.problem + ")";

        char duration[32];
        std::snprintf (duration, sizeof duration, ", %.1f s", facts.seconds);
        return mp3FormatLine (facts) + duration;
    }

    /** A file that could not be looked into at all: what is wrong with it is
        the whole description, not "not an MP3 file (...)", which would say
        something of bytes nobody has seen. */
    Mp3Facts unreadable (const std::string& problem)
    {
        Mp3Facts facts;
        facts.problem = problem;
        facts.description = problem;
        return facts;
    }

    /** Decodes every frame; the sample frames decoded, or -1 (with `problem`) on an error. */
    juce::int64 decodeAll (Mp3Decoder& decoder, std::string& problem, const std::function<bool()>& stop)
    {
        // One block is reused for the whole file; the samples are only counted, never kept.
        std::vector<float> block (static_cast<size_t> (blockFrames * decoder.getChannels()));
        juce::int64 decoded = 0;

        for (;;)
        {
            if (stop != nullptr && stop())
            {
                // A stop counts as a problem, so a check that was given up can never pass.
                problem = "stopped";
                return -1;
            }

            const auto got = decoder.read (block.data(), blockFrames);

            if (got == 0)
                return decoded;

            // The decoder first hands over what it decoded before a fault and reports the fault at
            // the next call, so decoded is complete here: 105840 frames at 44100 Hz read "after
            // 2.4 s".
            if (got < 0)
            {
                char after[32];
                std::snprintf (after, sizeof after, "%.1f s", double (decoded) / decoder.getSampleRate());
                problem = "it does not decode after " + std::string (after) + ": " + decoder.getError();
                return -1;
            }

            decoded += got;
        }
    }
}

std::string mp3FormatName (const Mp3Facts& facts)
{
    static const char* const layers[] = { "", "I", "II", "III" };
    const auto version = facts.mpegVersion2x == 10 ? "MPEG-1" : facts.mpegVersion2x == 20 ? "MPEG-2" : "MPEG-2.5";
    // The limit keeps the index inside the table; layer 0, the value before any frame is found,
    // gives no numeral.
    return std::string (version) + " Layer " + layers[juce::jlimit (0, 3, facts.layer)];
}

std::string mp3FormatLine (const Mp3Facts& facts)
{
    return mp3FormatName (facts)
         + ", " + std::to_string (facts.bitrateKbps) + " kbit/s" + (facts.variableBitRate ? " average (VBR)" : "")
         + ", " + rateText (facts.sampleRateHz)
         + (facts.channels == 1 ? ", mono" : ", stereo");
}

Mp3Facts checkMp3 (juce::InputStream& in, const std::function<bool()>& stop)
{
    Mp3Facts facts;
    const auto frames = walkMp3Frames (in, stop);
    facts.bytes = frames.fileBytes;
    facts.problem = frames.problem;

    // Filled in even when the walk found a problem, so a file that fails later on still shows its
    // format.
    if (frames.firstFrame.has_value())
    {
        facts.mpegVersion2x = frames.firstFrame->mpegVersion2x;
        facts.layer = frames.firstFrame->layer;
        facts.sampleRateHz = frames.firstFrame->sampleRateHz;
        facts.channels = frames.firstFrame->channels;
        facts.bitrateKbps = frames.firstFrame->bitrateKbps;
        facts.variableBitRate = ! frames.constantBitRate;
    }

    // Decoding is the slower pass and runs only when the walk found no fault; otherwise the walk's
    // reason stands.
    if (facts.problem.empty())
    {
        Mp3Decoder decoder (in, frames.audioStart, frames.audioEnd);

        if (! decoder.isOpen())
        {
            facts.problem = "it does not decode: " + decoder.getError();
        }
        else if (const auto decoded = decodeAll (decoder, facts.problem, stop); decoded >= 0)
        {
            facts.seconds = double (decoded) / decoder.getSampleRate();

            // On -1 decodeAll has already set the problem and this is skipped. The test also keeps
            // a length of zero away from the division below.
            if (facts.seconds < minimumGongSeconds)
            {
                char text[64];
                std::snprintf (text, sizeof text, "only %.3f s of sound", facts.seconds);
                facts.problem = text;
            }
            else if (facts.variableBitRate)
            {
                // The first frame's bit rate says little about a variable one, so the average
                // replaces it: 160000 bytes over 10 s are 160000 * 8 / 10 / 1000 = 128 kbit/s.
                facts.bitrateKbps = static_cast<int> (std::lround (double (frames.audioEnd - frames.audioStart) * 8.0 / facts.seconds / 1000.0));
            }
        }
    }

    // Set before describe, which chooses its wording by it.
    facts.decodes = facts.problem.empty();
    facts.description = describe (facts);
    return facts;
}

namespace
{
    std::filesystem::file_status statusOf (const juce::File& file)
    {
        // With an error code, status reports a failure in its result instead of throwing. The path
        // is passed as UTF-8, so names beyond ASCII survive.
        std::error_code error;
        return std::filesystem::status (std::filesystem::u8path (file.getFullPathName().toStdString()), error);
    }

    bool isRegularFile (const juce::File& file)
    {
        // status follows symbolic links, so a link to a regular file counts as one.
        return file != juce::File() && std::filesystem::is_regular_file (statusOf (file));
    }

    /** Why a file that is no regular file cannot be checked. */
    std::string notARegularFile (const juce::File& file)
    {
        const auto status = statusOf (file);

        if (file == juce::File() || ! std::filesystem::exists (status))
            return "the file does not exist";

        if (std::filesystem::is_directory (status))
            return "it is a folder, not a file";

        return "it is not a regular file";
    }
}

std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file)
{
    return isRegularFile (file) ? file.createInputStream() : nullptr;
}

Mp3Facts checkMp3File (const juce::File& file, const std::function<bool()>& stop)
{
    if (! isRegularFile (file))
        return unreadable (notARegularFile (file));

    auto stream = file.createInputStream();

    // A regular file can still refuse to open, for instance for lack of permission.
    if (stream == nullptr)
        return unreadable ("it cannot be read");

    // Frame headers a few bytes each, then the decoder's larger reads: one
    // buffer serves both.
    juce::BufferedInputStream in (stream.release(), 64 * 1024, true);
    // The buffered stream was told to delete the file stream, so both go when this returns.
    return checkMp3 (in, stop);
}

Mp3Facts checkMp3Bytes (const std::string& bytes)
{
    // The stream reads the caller's bytes in place without a copy, which holds because it ends
    // with this call.
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    return checkMp3 (in);
}

} // namespace vx40::audio
