// vx40-gong-bench: how long the gong preview takes to check a file and draw
// its waveform, and how long the window's message thread is kept waiting
// meanwhile.
//
// The preview (GongPreview, as the play icon opens it) is given MP3 files that
// lame makes here from a decaying tone: about 1 MB (65 s at 128 kbit/s, the
// size the goal is set for: under 0.15 s), a variable bit rate one, and 10 MB.
// Then what is no MP3: 64 MB of random bytes, which must get its answer
// within a second. Each file is loaded five times; the time is from the
// preview's making until its check has reported and its waveform is whole.
// A juce::Timer ticks every 5 ms on the message thread meanwhile; the longest
// gap between two ticks is how long the window could not react (goal: under
// 50 ms). "memory +" is the most the resident memory rose during a load: the
// decoders work a block at a time, so it stays small however long the sound
// (655 s of stereo as floats would be 230 MB).
//
// Needs a display (xvfb-run -a vx40-gong-bench) and lame on the PATH.

#include <ui/GongPreview.h>

#include "Mp3Fixtures.h"
#include "TemporaryDirectory.h"
#include "TestBytes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace vx40::bench
{

namespace
{

constexpr double checkGoalSeconds = 0.15, gapGoalMs = 50.0;
constexpr int runsPerFile = 5;

struct TickWatch : juce::Timer
{
    void begin()
    {
        longestMs = 0;
        last = juce::Time::getMillisecondCounterHiRes();
        startTimer (5);
    }

    void end()
    {
        stopTimer();
        timerCallback();   // the gap up to the end counts too
    }

    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        longestMs = std::max (longestMs, now - last);
        last = now;
    }

    double longestMs = 0, last = 0;
};

/** The process's resident memory now, in kB (from /proc/self/status). */
long residentKb()
{
    std::FILE* status = std::fopen ("/proc/self/status", "r");
    if (status == nullptr)
        return 0;

    char line[256];
    long kb = 0;
    while (std::fgets (line, sizeof line, status) != nullptr)
        if (std::sscanf (line, "VmRSS: %ld kB", &kb) == 1)
            break;

    std::fclose (status);
    return kb;
}

struct Result
{
    std::vector<double> seconds;
    double longestGapMs = 0;
    juce::String description;
    double waveformSeconds = 0;
    long memoryGrowthKb = 0;   // the most the resident memory rose above its level before a load
    bool finished = true;
};

Result measure (const juce::File& file, int runs = runsPerFile)
{
    Result result;

    for (int run = 0; run < runs; ++run)
    {
        TickWatch watch;
        watch.begin();
        const auto residentBefore = residentKb();
        const auto began = juce::Time::getMillisecondCounterHiRes();

        // No output device is opened: the preview opens one only at Play.
        ui::GongPreview preview (file, {});

        while (preview.isLoading() || ! preview.getThumbnail().isFullyLoaded())
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            result.memoryGrowthKb = std::max (result.memoryGrowthKb, residentKb() - residentBefore);

            if (juce::Time::getMillisecondCounterHiRes() - began > 60000.0)
            {
                result.finished = false;
                return result;
            }
        }

        result.seconds.push_back ((juce::Time::getMillisecondCounterHiRes() - began) / 1000.0);
        watch.end();
        result.longestGapMs = std::max (result.longestGapMs, watch.longestMs);
        result.description = preview.getFacts().description;
        result.waveformSeconds = preview.getThumbnail().getTotalLength();
    }

    std::sort (result.seconds.begin(), result.seconds.end());
    return result;
}

int run()
{
    int exitCode = 0;
    const test::TemporaryDirectory folder ("vx40-gong-bench");

    struct Input
    {
        const char* name;
        std::string bytes;
    };

    std::printf ("making the files with lame...\n");
    const std::vector<Input> inputs = {
        { "1 MB, 128 kbit/s", test::encodeToneWithLame ({ 44100, 2, 65.0, { "-b", "128" } }, folder.path(), "cbr") },
        { "VBR (-V 2)", test::encodeToneWithLame ({ 44100, 2, 65.0, { "-V", "2" } }, folder.path(), "vbr") },
        { "10 MB, 128 kbit/s", test::encodeToneWithLame ({ 44100, 2, 655.0, { "-b", "128" } }, folder.path(), "long") },
        { "64 MB random bytes", test::binaryTestData (64u << 20, 3) },
    };

    // One preview first, not measured: by the time an operator opens one, the
    // window has long loaded its fonts and JUCE its typeface cache, which
    // the first labels made in a process pay for (tens of milliseconds).
    {
        const juce::File warmUp ((folder / "warm-up.mp3").string());
        warmUp.replaceWithData (inputs[1].bytes.data(), inputs[1].bytes.size());
        measure (warmUp, 1);
    }

    std::printf ("\ngong preview: check and waveform, %d runs a file (goals: 1 MB under %.2f s, message thread's longest gap under %.0f ms)\n\n",
                 runsPerFile, checkGoalSeconds, gapGoalMs);
    std::printf ("%-20s %9s %9s %9s %9s %12s %10s %9s  %s\n", "file", "size", "best", "median", "worst", "longest gap",
                 "memory +", "waveform", "check");

    for (const auto& input : inputs)
    {
        const juce::File file ((folder / "gong.mp3").string());
        file.replaceWithData (input.bytes.data(), input.bytes.size());
        const auto result = measure (file);

        if (! result.finished)
        {
            std::printf ("%-20s never finished within a minute\n", input.name);
            exitCode = 1;
            continue;
        }

        std::printf ("%-20s %6.2f MB %7.3f s %7.3f s %7.3f s %9.1f ms %7.1f MB %7.1f s  %s\n", input.name,
                     input.bytes.size() / (1024.0 * 1024.0), result.seconds.front(), result.seconds[result.seconds.size() / 2],
                     result.seconds.back(), result.longestGapMs, result.memoryGrowthKb / 1024.0, result.waveformSeconds,
                     result.description.toRawUTF8());
    }

    return exitCode;
}

} // namespace

} // namespace vx40::bench

// Xlib last: it defines macros (KeyPress among them) that clash with JUCE's names.
#include "BareXServer.h"

int main()
{
    using namespace vx40;
    using namespace vx40::bench;

    return test::runWithJuceGui ("vx40-gong-bench", run);
}
