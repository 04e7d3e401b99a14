#include "Mp3Decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace vx40::audio
{

/** The range of the caller's stream that libmpg123 reads through its handle I/O. */
struct Mp3Decoder::Source
{
    juce::InputStream& in;
    juce::int64 start, length, position = 0;

    static mpg123_ssize_t read (void* handle, void* buffer, size_t bytes)
    {
        auto& s = *static_cast<Source*> (handle);
        const auto wanted = static_cast<int> (std::min<juce::int64> ({ juce::int64 (bytes), s.length - s.position, 1 << 20 }));

        if (wanted <= 0)
            return 0;

        if (! s.in.setPosition (s.start + s.position))
            return -1;

        const auto got = s.in.read (buffer, wanted);

        if (got < 0)
            return -1;

        s.position += got;
        return got;
    }

    static off_t seek (void* handle, off_t offset, int whence)
    {
        auto& s = *static_cast<Source*> (handle);
        const juce::int64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s.position : s.length;
        const auto target = base + offset;

        if (target < 0 || target > s.length)
            return -1;

        s.position = target;
        return static_cast<off_t> (target);
    }
};

Mp3Decoder::Mp3Decoder (juce::InputStream& in, juce::int64 start, juce::int64 end)
    : source (new Source { in, start, std::max<juce::int64> (0, end - start) })
{
    int code = MPG123_OK;
    handle = mpg123_new (nullptr, &code);

    if (handle == nullptr)
    {
        error = mpg123_plain_strerror (code);
        return;
    }

    // Floats at whatever rate and channel count the file has: nothing converted.
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates (&rates, &rateCount);
    mpg123_format_none (handle);

    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format (handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

    // Quiet: a broken file is the operator's news, told by the check, not
    // printed on the program's standard error.
    if ((code = mpg123_param (handle, MPG123_FLAGS, MPG123_NO_RESYNC | MPG123_GAPLESS | MPG123_QUIET, 0.0)) != MPG123_OK
         || (code = mpg123_replace_reader_handle (handle, Source::read, Source::seek, nullptr)) != MPG123_OK
         || (code = mpg123_open_handle (handle, source.get())) != MPG123_OK)
    {
        fail (code);
        return;
    }

    long rate = 0;
    int encoding = 0;

    if ((code = mpg123_getformat (handle, &rate, &channels, &encoding)) != MPG123_OK)
    {
        fail (code);
        return;
    }

    sampleRate = static_cast<int> (rate);
    open = encoding == MPG123_ENC_FLOAT_32 && channels > 0 && sampleRate > 0;

    if (! open)
        error = "no floating-point output for this file";
}

Mp3Decoder::~Mp3Decoder()
{
    if (handle != nullptr)
    {
        mpg123_close (handle);
        mpg123_delete (handle);
    }
}

void Mp3Decoder::fail (int code)
{
    error = code == MPG123_ERR && handle != nullptr ? mpg123_strerror (handle) : mpg123_plain_strerror (code);
}

juce::int64 Mp3Decoder::scanLength()
{
    if (! open)
        return -1;

    if (const auto code = mpg123_scan (handle); code != MPG123_OK)
    {
        fail (code);
        return -1;
    }

    const auto length = mpg123_length (handle);
    return length < 0 ? -1 : juce::int64 (length);
}

int Mp3Decoder::read (float* destination, int maxFrames)
{
    if (! open || failed)
        return -1;

    const auto frameBytes = sizeof (float) * static_cast<size_t> (channels);
    size_t done = 0;
    auto code = mpg123_read (handle, destination, frameBytes * static_cast<size_t> (std::max (0, maxFrames)), &done);

    // libmpg123 announces the format again after a seek; only another rate or
    // channel count in the middle would make this not one sound.
    if (code == MPG123_NEW_FORMAT && done == 0)
    {
        long rate = 0;
        int newChannels = 0, encoding = 0;

        if (mpg123_getformat (handle, &rate, &newChannels, &encoding) == MPG123_OK
             && rate == sampleRate && newChannels == channels && encoding == MPG123_ENC_FLOAT_32)
            code = mpg123_read (handle, destination, frameBytes * static_cast<size_t> (std::max (0, maxFrames)), &done);
    }

    const auto frames = static_cast<int> (done / frameBytes);
    position += frames;

    if (code == MPG123_OK || code == MPG123_DONE)
        return frames;

    if (code == MPG123_NEW_FORMAT)
        error = "the format changes within the file";
    else
        fail (code);

    // What decoded before the error still counts; the error shows at the next call.
    failed = true;
    return frames > 0 ? frames : -1;
}

bool Mp3Decoder::seek (juce::int64 target)
{
    if (! open)
        return false;

    // libmpg123's own seek was seen to land off for lame's VBR files (the
    // samples after it matched no place of the sound decoded in one go), so
    // the decoder starts over and decodes up to the place instead: gongs are
    // short, and JUCE reads them from the start to the end anyway.
    if (target < position)
    {
        mpg123_close (handle);
        source->position = 0;
        position = 0;
        failed = false;

        long rate = 0;
        int newChannels = 0, encoding = 0;

        if (const auto code = mpg123_open_handle (handle, source.get()); code != MPG123_OK)
        {
            fail (code);
            open = false;
            return false;
        }

        if (mpg123_getformat (handle, &rate, &newChannels, &encoding) != MPG123_OK || rate != sampleRate || newChannels != channels)
        {
            error = "the file changed while it was read";
            open = false;
            return false;
        }
    }

    std::vector<float> skipped (static_cast<size_t> (4096 * channels));

    while (position < target)
        if (read (skipped.data(), static_cast<int> (std::min<juce::int64> (4096, target - position))) <= 0)
            return false;

    return true;
}

} // namespace vx40::audio
