#pragma once

// The check a gong passes before it goes to the device without a question:
// is it MP3 audio that plays from its start to its end? A WAV, a text, an
// empty or half-downloaded file, or good frames with garbage behind them
// would leave the door without a gong, or with a broken one.
//
// A file passes when its frames follow each other from the start (after an
// ID3v2 tag) to the end (before APE and ID3v1 tags), the last one whole, and
// libmpg123 decodes them all without an error into at least 0.1 s of sound.

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <string>

namespace vx40::audio
{

/** Less sound than this is no gong. */
constexpr double minimumGongSeconds = 0.1;

struct Mp3Facts
{
    bool decodes = false;

    /** Why the file is not a playable MP3 (empty when it is): "empty",
        "cut off in its last frame, after 2.4 s", ... */
    std::string problem;

    juce::int64 bytes = 0;

    /** From the first frame, when there is one. */
    int mpegVersion2x = 0;          // 10 = MPEG-1, 20 = MPEG-2, 25 = MPEG-2.5
    int layer = 0;
    int sampleRateHz = 0;
    int channels = 0;

    /** The header's bit rate, or for a variable bit rate the average over the
        sound (variableBitRate then). */
    int bitrateKbps = 0;
    bool variableBitRate = false;

    /** The sound that decoded, gapless. */
    double seconds = 0.0;

    /** One line for a tooltip: "MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, stereo,
        12.4 s" for a file that decodes, "not an MP3 file (empty)" and the like
        for one that does not. */
    std::string description;
};

/** Checks the file in `in` from its start to its end. `stop` (when given) is
    asked between blocks whether to give up; the facts are then incomplete. */
Mp3Facts checkMp3 (juce::InputStream& in, const std::function<bool()>& stop = {});

/** Checks the file at `file`. Only regular files are read (a FIFO would block
    the reader): for anything else the description says what it is instead
    ("the file does not exist", "it is a folder, not a file", ...). */
Mp3Facts checkMp3File (const juce::File& file, const std::function<bool()>& stop = {});

/** Opens `file` for reading when it is a regular file: a FIFO would block
    its reader until someone writes to it, a device would never end. Null for
    anything else, or when it cannot be read. */
std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file);

/** Checks bytes in memory. */
Mp3Facts checkMp3Bytes (const std::string& bytes);

/** "MPEG-1 Layer III" and the like. */
std::string mp3FormatName (const Mp3Facts& facts);

/** The description without the duration: "MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, stereo". */
std::string mp3FormatLine (const Mp3Facts& facts);

} // namespace vx40::audio
