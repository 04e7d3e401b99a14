// The look at a gong file's start before it is written over the device's gong.

#include <audio/Mp3Probe.h>

#include "TemporaryDirectory.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

namespace
{
    // Taking int lets callers write values such as 0xFF in braces, which would be a narrowing
    // error for a signed char. Zero bytes are kept, as the string is built by push_back and not
    // from a C string.
    std::string bytes (std::initializer_list<int> values)
    {
        std::string s;
        for (const auto v : values)
            s.push_back (static_cast<char> (v));
        return s;
    }

    /** An ID3v2.4 tag with `bodySize` bytes of (zero) frames. */
    std::string id3Tag (int bodySize)
    {
        // The size is stored as four groups of seven bits, high group first, and does not count
        // the ten header bytes. A body of 1014 is 7 * 128 + 118, so it is stored as 0, 0, 7, 118,
        // and the whole tag takes 1024 bytes.
        return "ID3" + bytes ({ 4, 0, 0, (bodySize >> 21) & 0x7F, (bodySize >> 14) & 0x7F, (bodySize >> 7) & 0x7F, bodySize & 0x7F })
             + std::string (static_cast<std::size_t> (bodySize), '\0');
    }
}

TEST (Mp3Probe, TellsAudioFromEverythingElse)
{
    struct Case
    {
        const char* name;
        std::string head;
        bool mp3;
        const char* description;   // its start
    };

    // 0x55 has alternating bits, so no run of set sync bits can occur in the filler. A row is
    // therefore decided by its header alone.
    const auto frames = std::string (400, '\x55');   // whatever follows the header

    // The refused headers differ from the valid 0xFF 0xFB 0x90 0x64 in one field each: 0xEB
    // changes the version bits, 0xF9 the layer bits, 0xF0 the bit rate, 0x9C the sample rate, and
    // 0xDB clears a sync bit. In the broken ID3 size, 0x80 sets the high bit, which must be clear
    // in every size byte.
    const Case cases[] = {
        { "MPEG-1 Layer III",           bytes ({ 0xFF, 0xFB, 0x90, 0x64 }) + frames, true, "MPEG-1 Layer III, 128 kbit/s, 44.1 kHz" },
        { "MPEG-1 Layer II",            bytes ({ 0xFF, 0xFD, 0xA4, 0x00 }) + frames, true, "MPEG-1 Layer II, 192 kbit/s, 48 kHz" },
        { "MPEG-1 Layer I",             bytes ({ 0xFF, 0xFF, 0x48, 0x00 }) + frames, true, "MPEG-1 Layer I, 128 kbit/s, 32 kHz" },
        { "MPEG-2 Layer III",           bytes ({ 0xFF, 0xF3, 0x80, 0x00 }) + frames, true, "MPEG-2 Layer III, 64 kbit/s, 22.05 kHz" },
        { "MPEG-2 Layer II",            bytes ({ 0xFF, 0xF5, 0x44, 0x00 }) + frames, true, "MPEG-2 Layer II, 32 kbit/s, 24 kHz" },
        { "MPEG-2 Layer I",             bytes ({ 0xFF, 0xF7, 0x28, 0x00 }) + frames, true, "MPEG-2 Layer I, 48 kbit/s, 16 kHz" },
        { "MPEG-2.5 Layer III",         bytes ({ 0xFF, 0xE3, 0x20, 0x00 }) + frames, true, "MPEG-2.5 Layer III, 16 kbit/s, 11.025 kHz" },
        { "ID3 tag, then a frame",      id3Tag (100) + bytes ({ 0xFF, 0xFB, 0x90, 0x64 }) + frames, true, "MPEG-1 Layer III, 128 kbit/s" },
        { "ID3 tag alone",              id3Tag (100) + "no audio here", true, "ID3 tag, no MPEG audio frame" },
        { "WAV",                        "RIFF" + bytes ({ 0x24, 0x08, 0, 0 }) + "WAVEfmt " + frames, false, "not an MP3 file" },
        { "text",                       "+49 30 1234567\n# a phone list\n", false, "not an MP3 file" },
        { "HTML of a failed download",  "<!DOCTYPE html><html>", false, "not an MP3 file" },
        { "empty",                      "", false, "not an MP3 file (empty)" },
        { "truncated header",           bytes ({ 0xFF, 0xFB }), false, "not an MP3 file" },
        { "reserved version",           bytes ({ 0xFF, 0xEB, 0x90, 0x64 }) + frames, false, "not an MP3 file" },
        { "reserved layer",             bytes ({ 0xFF, 0xF9, 0x90, 0x64 }) + frames, false, "not an MP3 file" },
        { "bad bit rate",               bytes ({ 0xFF, 0xFB, 0xF0, 0x64 }) + frames, false, "not an MP3 file" },
        { "reserved sample rate",       bytes ({ 0xFF, 0xFB, 0x9C, 0x64 }) + frames, false, "not an MP3 file" },
        { "sync bits short by one",     bytes ({ 0xFF, 0xDB, 0x90, 0x64 }) + frames, false, "not an MP3 file" },
        { "ID3 with a broken size",     "ID3" + bytes ({ 4, 0, 0, 0x80, 0, 0, 0 }) + frames, false, "not an MP3 file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The second argument is the size of the whole file; here the head is the whole file.
        const auto probe = probeMp3 (c.head, c.head.size());

        EXPECT_EQ (probe.looksLikeMp3, c.mp3);
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        // Whatever follows the expected text, such as a duration, is left unchecked.
        EXPECT_EQ (probe.description.rfind (c.description, 0), 0u) << probe.description;
    }
}

TEST (Mp3Probe, DurationComesFromTheSizeAtTheFramesBitRate)
{
    // 12.4 s at 128 kbit/s is 198,400 bytes of audio, after a 1 KB tag.
    const auto head = id3Tag (1014) + bytes ({ 0xFF, 0xFB, 0x90, 0x64 });
    // The head holds only the tag and four header bytes; the file size is passed separately. At
    // 128 kbit/s a second takes 16,000 bytes, so 198,400 bytes give 12.4 s. Counting the tag as
    // audio would give 199,424 / 16,000 = 12.46, shown as 12.5, so the test notices if the tag is
    // not subtracted.
    const auto probe = probeMp3 (head, 1024 + 198400);

    EXPECT_EQ (probe.description, "MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, 12.4 s");
}

TEST (Mp3Probe, FilesAreProbedFromTheirStartAndOnlyWhenRegular)
{
    TemporaryDirectory folder;
    const auto gong = folder / "gong.mp3";
    // 64 kbit/s is 8,000 bytes a second, so the 16,004 bytes last 2.0005 s, which is shown as 2.0
    // s.
    writeFileContents (gong, bytes ({ 0xFF, 0xF3, 0x80, 0x00 }) + std::string (16000, '\0'));

    const auto probe = probeMp3File (gong.string());
    EXPECT_TRUE (probe.looksLikeMp3);
    EXPECT_EQ (probe.description, "MPEG-2 Layer III, 64 kbit/s, 22.05 kHz, 2.0 s");

    // A path that cannot be probed gives a negative result and not an exception.
    EXPECT_FALSE (probeMp3File ((folder / "missing.mp3").string()).looksLikeMp3);
    EXPECT_FALSE (probeMp3File (folder.path().string()).looksLikeMp3) << "a directory";
    // /dev/zero never reaches an end, so a probe that read until end of file would hang here, and
    // this test has no time limit of its own.
    EXPECT_FALSE (probeMp3File ("/dev/zero").looksLikeMp3) << "a device is never read";
}
