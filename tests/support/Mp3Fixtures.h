#pragma once

// MP3 files for the tests, made here and now: tones generated as raw 16-bit
// PCM and encoded with Debian's lame (found on the PATH), and gongs of an
// exact size made of silent MPEG frames that carry the test bytes.

#include "ChildProcess.h"
#include "TestBytes.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace vx40::test
{

/** A tone and how lame encodes it. */
struct ToneMp3
{
    int sampleRate = 44100;
    int channels = 2;
    double seconds = 3.0;
    std::vector<std::string> lameOptions;   // e.g. { "-b", "128" } or { "-V", "4" }
};

/** Debian's lame encoder, from the PATH. */
inline std::string lameProgram()
{
    const char* path = std::getenv ("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin";

    for (std::size_t start = 0; start <= folders.size();)
    {
        const auto end = std::min (folders.find (':', start), folders.size());
        const auto candidate = (std::filesystem::path (folders.substr (start, end - start)) / "lame").string();

        if (end > start && ::access (candidate.c_str(), X_OK) == 0)
            return candidate;

        start = end + 1;
    }

    throw std::runtime_error ("no lame on the PATH: the MP3 tests make their files with it (scripts/install-deps.sh installs it)");
}

/** The tone as lame encodes it (made in `folder`, which keeps the files). */
inline std::string encodeToneWithLame (const ToneMp3& tone, const std::filesystem::path& folder, const std::string& name)
{
    // A decaying 880 Hz tone, a little louder on the left, like a gong.
    const auto frames = static_cast<size_t> (std::lround (tone.seconds * tone.sampleRate));
    std::string pcm;
    pcm.reserve (frames * static_cast<size_t> (tone.channels) * 2);

    for (size_t i = 0; i < frames; ++i)
    {
        const double t = double (i) / tone.sampleRate;
        const double value = 0.5 * std::exp (-1.5 * t) * std::sin (2.0 * M_PI * 880.0 * t);

        for (int channel = 0; channel < tone.channels; ++channel)
        {
            const auto sample = static_cast<int16_t> (std::lround (value * (channel == 0 ? 32767.0 : 24000.0)));
            pcm.push_back (static_cast<char> (sample & 0xFF));
            pcm.push_back (static_cast<char> ((sample >> 8) & 0xFF));
        }
    }

    auto stem = name;
    for (auto& c : stem)
        c = std::isalnum (static_cast<unsigned char> (c)) ? c : '_';

    const auto raw = folder / (stem + ".pcm");
    const auto mp3 = folder / (stem + ".mp3");
    writeFileContents (raw, pcm);

    char kHz[16];
    std::snprintf (kHz, sizeof kHz, "%g", tone.sampleRate / 1000.0);

    ChildSetup setup;
    setup.arguments = { "--quiet", "-r", "-s", kHz, "--bitwidth", "16", "--signed", "--little-endian",
                        "-m", tone.channels == 1 ? "m" : "j" };
    setup.arguments.insert (setup.arguments.end(), tone.lameOptions.begin(), tone.lameOptions.end());
    setup.arguments.push_back (raw.string());
    setup.arguments.push_back (mp3.string());

    const auto result = runChild (lameProgram(), setup);

    if (result.exitStatus != 0)
        throw std::runtime_error ("lame failed: " + result.err);

    return fileContents (mp3);
}

/** A gong of exactly `size` bytes (at least 1,700) that passes the MP3 check:
    an ID3v2 tag, then silent MPEG-1 Layer III frames (128 kbit/s, 44.1 kHz,
    0.026 s each). The test bytes (every byte value, then pseudo-random ones)
    fill the tag and each frame after its header and side information, which
    the decoder never reads there: their part of the bit reservoir is empty. */
inline std::string mp3TestData (std::size_t size, unsigned seed)
{
    constexpr std::size_t tagHeader = 10, frameBytes = 417, header = 4, sideInfo = 32;

    if (size < tagHeader + 4 * frameBytes)
        throw std::invalid_argument ("an MP3 test gong holds at least four frames");

    const auto frames = (size - tagHeader) / frameBytes;
    const auto tagBody = size - tagHeader - frames * frameBytes;

    TestByteStream bytes (seed);
    std::string gong ("ID3\x03\0\0", 6);
    for (const int shift : { 21, 14, 7, 0 })
        gong.push_back (static_cast<char> ((tagBody >> shift) & 0x7F));

    const auto append = [&] (std::size_t count)
    {
        const auto at = gong.size();
        gong.resize (at + count);
        bytes.fill (gong.data() + at, count);
    };

    append (tagBody);

    for (std::size_t i = 0; i < frames; ++i)
    {
        gong += std::string ("\xFF\xFB\x90\x44", header) + std::string (sideInfo, '\0');
        append (frameBytes - header - sideInfo);
    }

    return gong;
}

} // namespace vx40::test
