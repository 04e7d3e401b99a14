// What the window remembers between runs, and the look it takes at a gong
// file before the file replaces the device's gong.

#include "WindowBench.h"

#include <ui/Settings.h>

namespace vx40::test
{

using namespace vx40::test::windowbench;

namespace
{
    // The length 16 is passed because the text holds NUL bytes: 4 for RIFF, 4 for the size, 4 for
    // WAVE and 4 for "fmt " with its space. Built from the bare literal, the string would end at
    // the first NUL, after 6 bytes.
    std::string wavBytes()
    {
        return std::string ("RIFF\x24\x08\0\0WAVEfmt ", 16) + binaryTestData (3000, 4);
    }
}

TEST (Remembered, GongFilesTheSaveFolderAndTheLastPortUsedSurviveARestart)
{
    // Declared outside the inner block, so the same settings file serves the first window, the
    // settings read afterwards and the second window.
    const OwnSettingsHome scope;
    juce::File saveFolder;
    std::wstring portUsed;

    {
        Bench bench;
        // Only the field's text matters here: the job below writes the other panel's gong, so this
        // path is remembered without its file being sent.
        GongComponentProbe { bench.probe.gongR() }.path().setText ("/srv/gongs/evening.mp3");
        bench.run (Job::gongWrite);
        ASSERT_EQ (bench.probe.statusText(), "Gong file written");
        bench.run (Job::save);
        ASSERT_EQ (bench.probe.statusText(), "Gong file saved");
        saveFolder = bench.saveTarget.getParentDirectory();
        portUsed = bench.device.portName();
    }

    // A fresh settings object reads the file after the first window is gone, so the values must
    // have been stored and not just held in memory.
    const ui::ConfiguratorSettings settings (scope.file);
    EXPECT_EQ (settings.lastPortIdentity(), juce::String (portUsed.c_str())) << "a simulator's port is known by its path";
    EXPECT_EQ (settings.lastSaveFolder(), saveFolder);

    ui::MainContentComponent content (noPorts());
    MainContentComponentProbe probe { content };
    EXPECT_TRUE (probe.gong().getFileName().endsWith ("local gong.mp3"));
    EXPECT_EQ (probe.gongR().getFileName(), "/srv/gongs/evening.mp3");
}

TEST (Remembered, AnUnwritableSettingsPlaceOnlyMeansNothingIsRemembered)
{
    // A settings "file" that is a directory cannot be read or replaced.
    const OwnSettingsHome scope;
    const auto& place = scope.file;
    ASSERT_TRUE (place.createDirectory());

    {
        Bench bench;
        bench.run (Job::read);
        EXPECT_EQ (bench.probe.statusText(), "Ready");
    }

    // The directory standing in for the file must survive the window's whole life, its closing
    // included.
    EXPECT_TRUE (place.isDirectory());
}

TEST (GongFileCheck, AFileThatIsNoMp3IsWrittenOnlyWhenTheOperatorSaysSo)
{
    // `asks` tells whether the question about the file's kind comes before the usual overwrite
    // question.
    struct Case { const char* name; std::string bytes; bool asks; };

    const Case cases[] = {
        { "an MP3 frame", localGongBytes(), false },
        { "a WAV file", wavBytes(), true },
        { "a text", "+49 30 1234567\n", true },
        { "an empty file", "", true },
    };

    for (const auto& c : cases)
    {
        for (const bool writeAnyway : { false, true })
        {
            // An MP3 brings no first question to answer Yes or No, so its second pass would repeat
            // the first. That leaves 1 + 3 * 2 = 7 runs.
            if (! c.asks && writeAnyway)
                continue;

            SCOPED_TRACE (std::string (c.name) + (writeAnyway ? ", written anyway" : ", not written"));
            Bench bench;
            // (replaceWithData deletes the file for no bytes)
            bench.localGong.deleteFile();
            // Appending no bytes would not show that the file exists, so it is created first; the
            // empty case then tests an empty file and not a missing one.
            ASSERT_TRUE (bench.localGong.create());
            bench.localGong.appendData (c.bytes.data(), c.bytes.size());
            const auto deviceGong = bench.device.file ("gong.mp3");

            GongComponentProbe { bench.probe.gong() }.path().setText (bench.localGong.getFullPathName());
            // triggerClick only posts the click, so the handler runs once the messages are pumped,
            // and the alert is looked for after the wait.
            GongComponentProbe { bench.probe.gong() }.write().triggerClick();
            ASSERT_TRUE (waitForFileCheck (bench.probe.gong()));

            auto* first = showingAlert();
            ASSERT_NE (first, nullptr);

            if (c.asks)
            {
                EXPECT_EQ (alertMessage (*first), bench.localGong.getFileName() + " does not look like an MP3 file. Write it to gong.mp3 on "
                                                  + deviceOnPort (bench.device) + " anyway?");
                ASSERT_TRUE (answerAlert (writeAnyway ? "Yes" : "No"));

                if (! writeAnyway)
                {
                    EXPECT_EQ (showingAlert(), nullptr) << "no overwrite question follows";
                    EXPECT_TRUE (bench.device.commands().empty()) << "nothing is sent";
                    EXPECT_EQ (bench.device.file ("gong.mp3"), deviceGong);
                    continue;
                }
            }

            // For an MP3 this is the same alert as `first`; for the others it is a second
            // question, which follows the Yes.
            auto* confirm = showingAlert();
            ASSERT_NE (confirm, nullptr);
            EXPECT_EQ (confirm->getName(), "Confirm Overwrite");
            ASSERT_TRUE (answerAlert ("Yes"));

            // Waits 200 * 20 ms = 4 s at most; a transfer still running then fails on the status
            // text below.
            for (int i = 0; i < 200 && bench.content.isTransferRunning(); ++i)
                pumpMessages (20);

            EXPECT_EQ (bench.probe.statusText(), "Gong file written");
            EXPECT_EQ (bench.device.file ("gong.mp3"), c.bytes);
        }
    }
}

TEST (GongFileCheck, TheTooltipTellsWhatTheFileIsAndADroppedMp3IsTaken)
{
    Bench bench;
    auto& panel = bench.probe.gong();

    // 12.4 s of 128 kbit/s MPEG-1 Layer III, as lame makes it.
    const auto mp3 = juce::File (bench.device.scratchPath ("chime.mp3").string());
    const auto bytes = encodeToneWithLame ({ 44100, 2, 12.4, { "-b", "128" } }, bench.device.scratchPath (""), "tone");
    mp3.replaceWithData (bytes.data(), bytes.size());

    ASSERT_TRUE (panel.isInterestedInFileDrag ({ mp3.getFullPathName() }));
    panel.filesDropped ({ mp3.getFullPathName() }, 10, 10);
    ASSERT_TRUE (waitForFileCheck (panel));
    EXPECT_EQ (panel.getFileName(), mp3.getFullPathName());
    EXPECT_EQ (panel.getFileDescription(), "MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, stereo, 12.4 s");

    const auto wav = juce::File (bench.device.scratchPath ("chime.wav").string());
    // Each wavBytes() call makes its own string, and both live until the statement ends, so the
    // pointer stays valid while the file is written.
    wav.replaceWithData (wavBytes().data(), wavBytes().size());
    EXPECT_FALSE (panel.isInterestedInFileDrag ({ wav.getFullPathName() })) << "only an MP3 file is taken";
    EXPECT_FALSE (panel.isInterestedInFileDrag ({ mp3.getFullPathName(), mp3.getFullPathName() })) << "one file, not several";

    GongComponentProbe { panel }.path().setText (wav.getFullPathName());   // as typed: checked after the change message
    // Delivers the change message first, so that the wait below is for the WAV's check and not met
    // by the MP3's finished one.
    pumpMessages();
    ASSERT_TRUE (waitForFileCheck (panel));
    EXPECT_EQ (panel.getFileDescription(), "not an MP3 file (no ID3 tag, no MPEG audio frame at its start)");
}

} // namespace vx40::test
