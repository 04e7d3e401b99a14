// The MP3 check on files that lame made from tones of a known length, on
// those files cut, joined and spoiled, and on what is no MP3 at all.

#include <audio/Mp3Check.h>

#include "Mp3Fixtures.h"
#include "TemporaryDirectory.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

namespace vx40::test
{

namespace
{
    const TemporaryDirectory& fixtureFolder()
    {
        // Built on first use and kept until the process ends, so the cached encodings share one
        // folder whichever test runs first.
        static const TemporaryDirectory folder ("vx40-mp3");
        return folder;
    }

    /** Each tone is encoded once per run. */
    const std::string& encoded (const std::string& name, const ToneMp3& tone)
    {
        // The name alone is the key: a second call with the same name but another tone would get
        // the first tone's bytes, so different tones need different names. Inserting into a
        // std::map does not move its other entries, so references handed out earlier stay valid as
        // more tones are added.
        static std::map<std::string, std::string> made;
        auto found = made.find (name);

        if (found == made.end())
            found = made.emplace (name, encodeToneWithLame (tone, fixtureFolder().path(), name)).first;

        return found->second;
    }

    // In order: sample rate, channels, seconds and the options for lame. "-b" sets the bit rate in
    // kbit/s, so three seconds at 128 come to about 48000 bytes; the cuts and splices below count
    // on that scale.
    const ToneMp3 cbrStereo { 44100, 2, 3.0, { "-b", "128" } };
    const ToneMp3 cbrMono16k { 16000, 1, 3.0, { "-b", "32" } };

    const std::string& cbrStereoBytes()    { return encoded ("cbr-stereo", cbrStereo); }
    const std::string& cbrMono16kBytes()   { return encoded ("cbr-mono-16k", cbrMono16k); }

    /** An APEv2 tag with one item, header and footer. */
    std::string apeTag()
    {
        // The item starts with its value's length, 9 for "Door gong", and its flags, both
        // little-endian, then the key, a zero byte and the value. The explicit length 8 is needed
        // because the literal holds zero bytes, at which a plain conversion to std::string would
        // stop.
        const std::string item = std::string ("\x09\0\0\0\0\0\0\0", 8) + "Title" + '\0' + "Door gong";
        const auto field = [] (uint32_t v) { return std::string { char (v & 0xFF), char ((v >> 8) & 0xFF), char ((v >> 16) & 0xFF), char (v >> 24) }; };
        const auto part = [&] (bool header)
        {
            // Header and footer are 32 bytes each and differ in one flag: 0x20000000 marks the
            // header, while 0x80000000 in both says that the tag has one. The size field counts
            // the items and the footer but not the header: 23 + 32 = 55 here, for a tag of 87
            // bytes in all.
            return "APETAGEX" + field (2000) + field (static_cast<uint32_t> (item.size() + 32)) + field (1)
                 + field (0x80000000u | (header ? 0x20000000u : 0u)) + std::string (8, '\0');
        };
        return part (true) + item + part (false);
    }

    std::string id3v1Tag()
    {
        // An ID3v1 tag is exactly 128 bytes, so the 12 written here are filled up with zeros. The
        // title follows "TAG" directly, and its field ends at the first zero.
        auto tag = std::string ("TAG") + "Door gong";
        tag.resize (128, '\0');
        return tag;
    }

    /** A 16-bit mono WAV of `frames` samples. */
    std::string wavFile (uint32_t frames)
    {
        // RIFF numbers are little-endian whatever the host's byte order, so they are put together
        // byte by byte.
        const auto field32 = [] (uint32_t v) { return std::string { char (v & 0xFF), char ((v >> 8) & 0xFF), char ((v >> 16) & 0xFF), char (v >> 24) }; };
        const auto data = patternBytes (frames * 2);
        // The RIFF size leaves out its own first 8 bytes: 36 for the rest of the header plus the
        // data, so 44100 frames give 36 + 88200 = 88236. The byte rate 88200 is 44100 samples of 2
        // bytes, which has to agree with the block size of 2 and the 16 bits that follow it.
        return "RIFF" + field32 (36 + static_cast<uint32_t> (data.size())) + "WAVEfmt " + field32 (16)
             + std::string ("\x01\0\x01\0", 4) + field32 (44100) + field32 (88200) + std::string ("\x02\0\x10\0", 4)
             + "data" + field32 (static_cast<uint32_t> (data.size())) + data;
    }

    // Searching backwards from position 0 can match only at 0, so a long text is not scanned.
    bool startsWith (const std::string& text, const std::string& start)   { return text.rfind (start, 0) == 0; }
}

TEST (Mp3Check, FilesThatDecodeTellTheirFormatAndTheToneLength)
{
    struct Case
    {
        const char* name;
        ToneMp3 tone;
        // Ten times the MPEG version, despite the name: 10 goes with "MPEG-1" and 20 with "MPEG-2"
        // in the cases below.
        int mpegVersion2x;
        int bitrateKbps;      // 0: variable, the average within 8..320
        // Only the start of the description. It stops before whatever the encoder decides, such as
        // a variable file's average rate, or the exact length where no gapless length is known.
        const char* describedAs;
        // A plain function pointer, so the lambdas in the table may not capture anything. Null
        // means that the encoded bytes are checked as they are.
        std::string (*around) (const std::string& mp3) = nullptr;   // tags added by hand
    };

    const Case cases[] = {
        { "CBR stereo 44.1 kHz",         cbrStereo,                                  10, 128, "MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, stereo, 3.0 s" },
        { "VBR stereo 44.1 kHz",         { 44100, 2, 3.0, { "-V", "4" } },           10, 0,   "MPEG-1 Layer III, " },
        { "VBR mono 44.1 kHz",           { 44100, 1, 4.2, { "-V", "2" } },           10, 0,   "MPEG-1 Layer III, " },
        // lame leaves the LAME header out of frames this small: no gapless length, so
        // the encoder's delay and padding count (within the tolerance).
        { "CBR mono 16 kHz, 32 kbit/s",  cbrMono16k,                                 20, 32,  "MPEG-2 Layer III, 32 kbit/s, 16 kHz, mono, " },
        { "CBR mono 16 kHz, 64 kbit/s",  { 16000, 1, 3.0, { "-b", "64" } },          20, 64,  "MPEG-2 Layer III, 64 kbit/s, 16 kHz, mono, 3.0 s" },
        { "CBR stereo 16 kHz",           { 16000, 2, 1.5, { "-b", "48" } },          20, 48,  "MPEG-2 Layer III, 48 kbit/s, 16 kHz, stereo, 1.5 s" },
        { "VBR mono 16 kHz",             { 16000, 1, 2.5, { "-V", "6" } },           20, 0,   "MPEG-2 Layer III, " },
        { "VBR stereo 16 kHz, long",     { 16000, 2, 12.4, { "-V", "5" } },          20, 0,   "MPEG-2 Layer III, " },
        { "ID3v2 and ID3v1 tags, CBR",   { 44100, 2, 2.0, { "-b", "128", "--add-id3v2", "--tt", "Door gong", "--ta", "Orvek" } },
                                                                                     10, 128, "MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, stereo, 2.0 s" },
        { "ID3v2 tag, VBR mono 16 kHz",  { 16000, 1, 2.0, { "-V", "5", "--id3v2-only", "--tt", "Door gong" } },
                                                                                     20, 0,   "MPEG-2 Layer III, " },
        { "a short gong",                { 44100, 1, 0.3, { "-b", "64" } },          10, 64,  "MPEG-1 Layer III, 64 kbit/s, 44.1 kHz, mono, 0.3 s" },
        { "an ID3v1 tag at the end",     cbrStereo,                                  10, 128, "MPEG-1 Layer III, 128 kbit/s",
          [] (const std::string& mp3) { return mp3 + id3v1Tag(); } },
        { "an APE tag at the end",       cbrStereo,                                  10, 128, "MPEG-1 Layer III, 128 kbit/s",
          [] (const std::string& mp3) { return mp3 + apeTag(); } },
        { "APE, then ID3v1 at the end",  cbrMono16k,                                 20, 32,  "MPEG-2 Layer III, 32 kbit/s",
          [] (const std::string& mp3) { return mp3 + apeTag() + id3v1Tag(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A copy, not a reference: the tags added next must not get into the cached encoding.
        auto bytes = encoded (c.name, c.tone);

        if (c.around != nullptr)
            bytes = c.around (bytes);

        const auto facts = audio::checkMp3Bytes (bytes);

        ASSERT_TRUE (facts.decodes) << facts.description;
        EXPECT_TRUE (facts.problem.empty());
        // Two percent of the length, but at least 0.15 s: a 3 s tone may be off by 0.15 s and the
        // 12.4 s one by 0.248 s. The floor leaves room for encoder delay and padding, which do not
        // shrink with the tone.
        EXPECT_NEAR (facts.seconds, c.tone.seconds, std::max (0.02 * c.tone.seconds, 0.15));
        // The size covers the whole input, tags included, not just the audio frames.
        EXPECT_EQ (facts.bytes, static_cast<juce::int64> (bytes.size()));
        EXPECT_EQ (facts.mpegVersion2x, c.mpegVersion2x);
        EXPECT_EQ (facts.layer, 3);
        EXPECT_EQ (facts.sampleRateHz, c.tone.sampleRate);
        EXPECT_EQ (facts.channels, c.tone.channels);
        EXPECT_EQ (facts.variableBitRate, c.bitrateKbps == 0);

        if (c.bitrateKbps != 0)
        {
            EXPECT_EQ (facts.bitrateKbps, c.bitrateKbps);
        }
        else
        {
            EXPECT_TRUE (facts.bitrateKbps >= 8 && facts.bitrateKbps <= 320) << facts.bitrateKbps;
        }

        EXPECT_TRUE (startsWith (facts.description, c.describedAs)) << facts.description;

        // Looked for in both directions: a variable file has to call its rate an average, and a
        // constant one must not.
        const bool saysAverage = facts.description.find (" kbit/s average (VBR), ") != std::string::npos;
        EXPECT_EQ (saysAverage, c.bitrateKbps == 0) << facts.description;
    }
}

TEST (Mp3Check, TheAverageBitRateOfAVariableOneFollowsTheFileSize)
{
    // The same tone at two qualities: the larger file must show the higher average.
    const auto high = audio::checkMp3Bytes (encoded ("vbr-high", { 44100, 2, 3.0, { "-V", "0" } }));
    // lame's -V runs from 0, the best quality and the largest file, to 9, the smallest.
    const auto low = audio::checkMp3Bytes (encoded ("vbr-low", { 44100, 2, 3.0, { "-V", "9" } }));

    ASSERT_TRUE (high.decodes && low.decodes);
    EXPECT_GT (high.bitrateKbps, low.bitrateKbps);
    // Bytes * 8 / seconds / 1000 is the rate in kbit/s: 96000 bytes over 3 s would be 256. The 5
    // percent leave room for rounding and for bytes that are not audio.
    EXPECT_NEAR (high.bitrateKbps, double (high.bytes) * 8.0 / high.seconds / 1000.0, 0.05 * high.bitrateKbps);
}

TEST (Mp3Check, EverythingElseIsNotAnMp3FileAndSaysWhy)
{
    const auto& good = cbrStereoBytes();

    // Overwritten in place, so the size stays the same and only the frames in the middle are lost.
    // Half of a 3 s constant-rate file is about 1.5 s in, which is why the problem is expected to
    // say "after 1.".
    auto middleSpoiled = good;
    const auto garbage = binaryTestData (2000, 5);
    std::copy (garbage.begin(), garbage.end(), middleSpoiled.begin() + static_cast<long> (good.size() / 2));

    struct Case
    {
        const char* name;
        std::string bytes;
        const char* problem;   // a part of it
    };

    // The cut points follow from the frame size: at 128 kbit/s and 44.1 kHz a frame is 144 *
    // 128000 / 44100 = 417 bytes, or 418 when padded. So 417 bytes keep just the first frame, and
    // taking 200 or 300 off the end stays within the last one. An ID3v2 size has 7 bits to a byte:
    // the ending \x01\0 means 128 and \0\x10 means 16, each matching the filler after it. Expected
    // times stop at "3." because the decimals depend on the encoder.
    const Case cases[] = {
        { "empty",                              "",                                              "empty" },
        { "a text",                             "+49 30 1234567\n# a phone list\n",              "no MPEG audio frame at its start" },
        { "a WAV",                              wavFile (44100),                                 "no MPEG audio frame at its start" },
        { "an ID3 tag with nothing after it",   std::string ("ID3\x03\0\0\0\0\x01\0", 10) + std::string (128, '\0'),
                                                                                                 "an ID3 tag with no MPEG audio after it" },
        { "an ID3 tag, then a text",            std::string ("ID3\x03\0\0\0\0\0\x10", 10) + std::string (16, ' ') + "no audio here",
                                                                                                 "no MPEG audio frame right after it" },
        { "a lone frame header",                good.substr (0, 4),                              "cut off" },
        { "cut in its last frame",              good.substr (0, good.size() - 200),              "cut off in its last frame, after 3." },
        { "cut in a frame, then ID3v1",         good.substr (0, good.size() - 300) + id3v1Tag(), "cut off in its last frame, after 3." },
        { "garbage after the first frame",      good.substr (0, 417) + binaryTestData (20000, 3),"bytes that are not MPEG audio after 0.0 s" },
        { "garbage after the last frame",       good + binaryTestData (4096, 4),                 "4096 bytes that are not MPEG audio after 3." },
        { "garbage in the middle",              middleSpoiled,                                   "bytes that are not MPEG audio after 1." },
        { "two formats joined",                 good + cbrMono16kBytes(),                        "bytes that are not MPEG audio after 3." },
        { "shorter than a gong",                encoded ("blip", { 44100, 1, 0.04, { "-b", "64" } }), "of sound" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto facts = audio::checkMp3Bytes (c.bytes);

        EXPECT_FALSE (facts.decodes);
        EXPECT_NE (facts.problem.find (c.problem), std::string::npos) << facts.problem;
        // The whole sentence is compared, so the description must be built from the problem and
        // nothing else.
        EXPECT_EQ (facts.description, "not an MP3 file (" + facts.problem + ")");
        // A refused input still reports its full size, zero for the empty one.
        EXPECT_EQ (facts.bytes, static_cast<juce::int64> (c.bytes.size()));
    }
}

TEST (Mp3Check, TheTestGongsOfTheOtherSuitesPass)
{
    // Transfers and windows write these as gongs that need no question.
    for (const std::size_t size : { std::size_t (7000), std::size_t (8192), std::size_t (48 * 1024) })
    {
        SCOPED_TRACE (size);
        const auto gong = mp3TestData (size, 3);
        const auto facts = audio::checkMp3Bytes (gong);

        // The size must be exact, because a gong is asked for by its byte count and frames alone
        // would rarely add up to it.
        EXPECT_EQ (gong.size(), size);
        EXPECT_TRUE (facts.decodes) << facts.description;
        EXPECT_EQ (std::set<char> (gong.begin(), gong.end()).size(), 256u) << "every byte value is carried";
    }
}

TEST (Mp3Check, FilesAreReadWholeAndOnlyWhenRegular)
{
    TemporaryDirectory folder;
    const auto gong = folder / "gong.mp3";
    writeFileContents (gong, cbrMono16kBytes());

    const auto fromFile = audio::checkMp3File (juce::File (gong.string()));
    EXPECT_TRUE (fromFile.decodes) << fromFile.description;
    // The same bytes must be described alike from disk and from memory, so the file's path or name
    // may not show up in the text.
    EXPECT_EQ (fromFile.description, audio::checkMp3Bytes (cbrMono16kBytes()).description);

    // What keeps a file from being looked into is said as it is, once: it
    // says nothing of whether the bytes are MP3.
    const std::pair<std::string, const char*> notChecked[] = {
        { (folder / "missing.mp3").string(), "the file does not exist" },
        { folder.path().string(), "it is a folder, not a file" },
        { "/dev/zero", "it is not a regular file" },
    };

    for (const auto& [path, description] : notChecked)
    {
        SCOPED_TRACE (path);
        // /dev/zero has no end, so it has to be refused by its kind before any attempt to read it
        // whole.
        const auto facts = audio::checkMp3File (juce::File (path));
        EXPECT_FALSE (facts.decodes);
        // Equality, not a search: these sentences stand bare, without the "not an MP3 file (...)"
        // that wraps a problem found in the bytes.
        EXPECT_EQ (facts.description, description);
    }
}

TEST (Mp3Check, SixtyFourMegabytesOfRandomBytesFailWithoutBeingDecoded)
{
    TemporaryDirectory folder;
    const auto noise = folder / "noise.mp3";

    {
        // The inner block closes the stream before the check opens the file; otherwise the last
        // bytes could still be in its buffer.
        std::ofstream out (noise, std::ios::binary);
        TestByteStream bytes (99);
        std::vector<char> block (1 << 20);

        for (int i = 0; i < 64; ++i)
        {
            bytes.fill (block.data(), block.size());
            out.write (block.data(), static_cast<std::streamsize> (block.size()));
        }
    }

    const auto facts = audio::checkMp3File (juce::File (noise.string()));
    EXPECT_FALSE (facts.decodes);
    // 64 blocks of 1 << 20 bytes, 67108864 in all, which still fits an int.
    EXPECT_EQ (facts.bytes, 64 << 20);
    EXPECT_EQ (facts.seconds, 0.0) << "nothing was decoded";
}

TEST (Mp3Check, AStopRequestEndsTheCheck)
{
    int asked = 0;
    TemporaryDirectory folder;
    const auto gong = folder / "gong.mp3";
    writeFileContents (gong, cbrStereoBytes());
    // The first three calls answer false and the fourth true, so the check has to ask at least
    // four times during this file for the stop to take effect.
    const auto stopped = audio::checkMp3File (juce::File (gong.string()), [&] { return ++asked > 3; });

    EXPECT_FALSE (stopped.decodes);
    // A stopped check does not decode either; only this text tells it from a file found to be bad.
    EXPECT_EQ (stopped.problem, "stopped");
}

} // namespace vx40::test
