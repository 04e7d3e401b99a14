// The gong preview on its own, no window around it: lame-made tones and
// broken files checked and drawn, played to a test output (there is no sound
// card here), and a machine without any output; the device's gong handed in
// as the window's read would hand it.

#include "GuiTestSupport.h"
#include "Mp3Fixtures.h"
#include "ScopedEnvironment.h"
#include "TemporaryDirectory.h"
#include "TestAudioOutput.h"
#include "WindowBench.h"

#include <jobs/JobLog.h>

#include <gtest/gtest.h>

#include <set>

namespace vx40::test
{

using windowbench::pumpUntil;

namespace
{
    // One folder for all tests of this program: created at the first call, kept while later tests
    // reuse the encoded tones, and removed when the program ends.
    const TemporaryDirectory& fixtureFolder()
    {
        static const TemporaryDirectory folder ("vx40-preview");
        return folder;
    }

    /** The tone as lame wrote it into the fixture folder (as NAME.mp3), encoded once per run. */
    juce::File toneFile (const std::string& name, const ToneMp3& tone)
    {
        // Keyed by name alone. A second call with the same name returns the first file whatever
        // tone it asks for, so a different tone needs a name of its own.
        static std::set<std::string> made;

        if (made.insert (name).second)
            encodeToneWithLame (tone, fixtureFolder().path(), name);

        return juce::File ((fixtureFolder() / (name + ".mp3")).string());
    }

    // Replaces a file of the same name, so a preview still showing the old content should be gone
    // before the next call.
    juce::File fileWith (const std::string& name, const std::string& bytes)
    {
        writeFileContents (fixtureFolder() / name, bytes);
        return juce::File ((fixtureFolder() / name).string());
    }

    std::string contentsOf (const juce::File& file)
    {
        return fileContents (file.getFullPathName().toStdString());
    }

    // Sample rate, channels, seconds and lame's arguments. The expected "44.1 kHz, stereo", "3.0
    // s" and "128 kbit/s" below follow from these, as do the cut points of the broken files.
    const ToneMp3 stereoTone { 44100, 2, 3.0, { "-b", "128" } };

    /** Output device types for a preview: the test output, or none at all. */
    audio::GongPlayer::DeviceTypes testOutput (std::shared_ptr<TestAudioOutputRecord> record)
    {
        // The lambda keeps its own share of the record, so it can be called at any later time, and
        // each call registers a new type that reports to the same record.
        return [record] (juce::AudioDeviceManager& manager) { manager.addAudioDeviceType (std::make_unique<TestAudioOutputType> (record)); };
    }

    // A type without devices is registered on purpose: a JUCE device manager that has no types at
    // all adds those of the platform, and a real sound card could then be found.
    audio::GongPlayer::DeviceTypes noOutput()
    {
        return [] (juce::AudioDeviceManager& manager) { manager.addAudioDeviceType (std::make_unique<NoAudioOutputType>()); };
    }

    /** Pumps until the shown sound is checked and its waveform drawn whole. */
    void waitUntilShown (ui::GongPreview& preview)
    {
        // Both conditions are needed, since the check and the drawing finish separately. A failed
        // ASSERT leaves only this helper, not the calling test, whose own checks then run on a
        // preview that is still loading.
        ASSERT_TRUE (pumpUntil ([&] { return ! preview.isLoading() && preview.getThumbnail().isFullyLoaded(); }, 60000))
            << "the preview never finished loading";
    }
}

// Uses no audio output, which shows that checking and drawing a file do not depend on one.
TEST (GongPreview, ALocalFileShowsItsWaveformDurationAndFormat)
{
    const auto file = toneFile ("stereo", stereoTone);
    ui::GongPreview preview (file, {}, noOutput());
    GongPreviewProbe probe { preview };

    EXPECT_EQ (probe.heading(), "stereo.mp3");
    waitUntilShown (preview);

    EXPECT_TRUE (preview.getFacts().decodes);
    EXPECT_EQ (probe.duration(), "3.0 s");
    EXPECT_EQ (preview.getDescription(), "MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, stereo");

    // The waveform holds the whole tone, loud at its start (the tone decays from half scale).
    const auto& thumbnail = preview.getThumbnail();
    EXPECT_EQ (thumbnail.getNumChannels(), 2);
    // lame and the decoder may add some silence around the tone. An MPEG-1 Layer III frame at 44.1
    // kHz lasts about 26 ms, so 0.15 s leaves room for five of them.
    EXPECT_NEAR (thumbnail.getTotalLength(), 3.0, 0.15);
    EXPECT_GT (thumbnail.getApproximatePeak(), 0.3f);
    EXPECT_TRUE (probe.play().isEnabled());
    EXPECT_FALSE (probe.deviceGong().isVisible()) << "no device access was given";
}

// Follows one output through play, stop, play again and the end of the preview, with the open
// count showing whether it was reused.
TEST (GongPreview, PlayOpensTheOutputAtTheFirstPressMovesThePositionAndTheOutputGoesWithThePreview)
{
    // Held by the test as well, so `open` can still be read after the preview and its device are
    // gone.
    auto record = std::make_shared<TestAudioOutputRecord>();

    {
        ui::GongPreview preview (toneFile ("stereo", stereoTone), {}, testOutput (record));
        GongPreviewProbe probe { preview };
        waitUntilShown (preview);

        EXPECT_EQ (record->opens, 0) << "no output is held before Play";

        // The same button starts and stops; its text tells which of the two the next press does.
        click (probe.play());
        EXPECT_EQ (preview.getMessage(), "");
        EXPECT_EQ (probe.play().getButtonText(), "Stop");
        EXPECT_EQ (record->opens, 1);

        // The transport moves on as the output pulls the sound, and the line over the waveform follows.
        ASSERT_TRUE (pumpUntil ([&] { return preview.getPlayer().getPositionSeconds() > 0.5; }, 20000));
        // The line may trail the transport, so it is only asked to pass 0.3 once the transport has
        // passed 0.5.
        ASSERT_TRUE (pumpUntil ([&] { return probe.waveform().getPlayPosition() > 0.3; }, 5000));
        // The tone starts at about half scale, so 0.1 is well below it and well above silence.
        EXPECT_GT (record->peak.load(), 0.1f) << "the tone, not silence, went to the output";

        click (probe.play());
        EXPECT_FALSE (preview.getPlayer().isPlaying());
        EXPECT_EQ (probe.play().getButtonText(), "Play");

        // Played again from its start, on the output already open.
        click (probe.play());
        // The position had passed 0.5 before the stop, so a value below that shows that playing
        // began again from the start and did not resume.
        EXPECT_LT (preview.getPlayer().getPositionSeconds(), 0.5);
        EXPECT_EQ (record->opens, 1);
        EXPECT_TRUE (record->open);
    }

    EXPECT_FALSE (record->open) << "the output is released when the preview closes";
}

// The missing output comes to light only when Play is pressed: the button works as usual, and the
// press is answered with a message.
TEST (GongPreview, WithoutAnOutputDeviceItSaysSoAndStillShowsTheWaveform)
{
    ui::GongPreview preview (toneFile ("stereo", stereoTone), {}, noOutput());
    GongPreviewProbe probe { preview };
    waitUntilShown (preview);

    click (probe.play());
    EXPECT_EQ (preview.getMessage(), "No audio output device");
    EXPECT_FALSE (preview.getPlayer().isPlaying());
    // The failed attempt must not leave the player holding a half-opened output.
    EXPECT_FALSE (preview.getPlayer().holdsOutput());
    EXPECT_NEAR (preview.getThumbnail().getTotalLength(), 3.0, 0.15);
    EXPECT_EQ (probe.play().getButtonText(), "Play");
}

// Covers files that decode in part and files that do not decode at all; they differ in how much
// waveform remains and in whether Play is enabled.
TEST (GongPreview, BrokenFilesGetAnAnswerAndNoWaveformBeyondWhatDecoded)
{
    // The lambda returns a reference to its static string, so `good` stays valid and the tone is
    // read from disk once.
    const auto& good = [] () -> const std::string&
    {
        static const std::string bytes = contentsOf (toneFile ("stereo", stereoTone));
        return bytes;
    }();

    // A 16-bit WAV header in front of noise.
    const auto wav = std::string ("RIFF\x24\x08\0\0WAVEfmt ", 16) + binaryTestData (3000, 4);
    // The lengths are passed because the literals contain zero bytes, which would otherwise end
    // the string. The tag's size field ends in 0x10 and so announces the 16 zero bytes that
    // follow: the tag is complete, and the file stops there after 26 bytes.
    const std::string id3Only = std::string ("ID3\x03\0\0\0\0\0\x10", 10) + std::string (16, '\0');

    struct Case
    {
        const char* name;
        std::string bytes;
        double maxSeconds;   // the most the waveform and the sound may hold
    };

    // The limits follow from the tone: a third of 3 s is 1 s, rounded up to 1.1, and 4000 bytes at
    // 128 kbit/s, or 16000 bytes a second, are 0.25 s, rounded up to 0.3. A limit of 0.0 means
    // that no sound is expected at all.
    const Case cases[] = {
        { "cut in its last frame", good.substr (0, good.size() - 200), 3.0 },
        { "cut after a second", good.substr (0, good.size() / 3), 1.1 },
        { "garbage after the first frames", good.substr (0, 4000) + binaryTestData (20000, 7), 0.3 },
        { "an ID3 tag and nothing after it", id3Only, 0.0 },
        { "empty", "", 0.0 },
        { "a WAV", wav, 0.0 },
        { "64 MB of random bytes", binaryTestData (64 << 20, 9), 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case writes over the same broken.mp3; the preview of the case before was destroyed
        // at the end of its round.
        ui::GongPreview preview (fileWith ("broken.mp3", c.bytes), {}, noOutput());
        GongPreviewProbe probe { preview };
        waitUntilShown (preview);

        // False even where the first part decodes: the facts judge the file as a whole, while the
        // thumbnail holds whatever could be read.
        EXPECT_FALSE (preview.getFacts().decodes);
        EXPECT_EQ (preview.getDescription().toStdString(), preview.getFacts().description);
        EXPECT_TRUE (preview.getDescription().startsWith ("not an MP3 file")) << preview.getDescription();
        EXPECT_EQ (probe.duration(), "");
        // The extra 0.05 s is slack of about two frames.
        EXPECT_LE (preview.getThumbnail().getTotalLength(), c.maxSeconds + 0.05);

        // Only what decoded can be played.
        EXPECT_EQ (probe.play().isEnabled(), preview.getThumbnail().getTotalLength() > 0.0);
    }
}

// The test plays the window's part: it receives the request to read, decides when and how the read
// ends, and takes the bytes to save.
TEST (GongPreview, TheDevicesGongIsReadIntoMemoryPlayedAndSavedOnlyWhenAsked)
{
    const auto deviceGong = contentsOf (toneFile ("mono16k", { 16000, 1, 2.0, { "-b", "32" } }));
    auto record = std::make_shared<TestAudioOutputRecord>();

    // Holds the preview's completion callback until the test calls it. The lambdas below refer to
    // these locals, which are therefore declared before the preview and outlive it.
    std::function<void (const jobs::JobResult&)> pendingRead;
    int stops = 0;
    std::string saved;

    ui::DeviceGongAccess access;
    access.deviceFile = "gongR.mp3";
    // Returning true says that the read has started; the result comes later through whenDone.
    access.read = [&] (std::function<void (const jobs::JobResult&)> whenDone) { pendingRead = std::move (whenDone); return true; };
    access.stopReading = [&] { ++stops; };
    // The text returned here is what the preview shows as its message after saving.
    access.save = [&] (const std::string& bytes) { saved = bytes; return juce::String ("Gong file saved"); };

    ui::GongPreview preview (toneFile ("stereo", stereoTone), access, testOutput (record));
    GongPreviewProbe probe { preview };
    waitUntilShown (preview);
    EXPECT_FALSE (probe.save().isVisible()) << "nothing read, nothing to save";

    // While the read runs, the same button stops it.
    click (probe.deviceGong());
    // Calling an empty std::function would throw, so the test stops here if no read was asked for.
    ASSERT_NE (pendingRead, nullptr);
    EXPECT_TRUE (preview.isReadingDevice());
    EXPECT_EQ (preview.getMessage(), "Reading gongR.mp3...");
    EXPECT_EQ (probe.deviceGong().getButtonText(), "Cancel");
    click (probe.deviceGong());
    // Cancel only asks for a stop. This access counts the request and leaves the read pending, so
    // the next step can deliver a good result after all, as when a read finishes before the stop
    // takes effect.
    EXPECT_EQ (stops, 1);

    // The read ends well: the device's gong is shown in place of the file and plays at once.
    pendingRead ({ jobs::Outcome::succeeded, "Gong file read", deviceGong });
    EXPECT_TRUE (preview.showsDeviceGong());
    EXPECT_EQ (probe.heading(), "gongR.mp3 on the device");
    waitUntilShown (preview);
    // 16 kHz is a sample rate of MPEG-2, not of MPEG-1, hence the other version than for the
    // stereo tone.
    EXPECT_EQ (preview.getDescription(), "MPEG-2 Layer III, 32 kbit/s, 16 kHz, mono");

    // Its frames are too small for lame's gapless tag: the encoder's delay counts too.
    EXPECT_NEAR (preview.getFacts().seconds, 2.0, 0.15);
    // The length is not exactly 2.0 s, so the text is compared with the measured seconds, rounded
    // to one decimal.
    EXPECT_EQ (probe.duration(), juce::String (preview.getFacts().seconds, 1) + " s");
    EXPECT_NEAR (preview.getThumbnail().getTotalLength(), 2.0, 0.15);
    // Play was not pressed in this test: the finished read started the sound.
    EXPECT_TRUE (preview.getPlayer().isPlaying());
    ASSERT_TRUE (pumpUntil ([&] { return preview.getPlayer().getPositionSeconds() > 0.3; }, 20000));
    EXPECT_TRUE (saved.empty()) << "nothing is saved unless asked";

    ASSERT_TRUE (probe.save().isVisible());
    click (probe.save());
    EXPECT_EQ (saved, deviceGong) << "Save writes the bytes already read";
    EXPECT_EQ (preview.getMessage(), "Gong file saved");
}

// Separates a read that delivered something unplayable, which replaces the file on show, from a
// read that failed, which does not.
TEST (GongPreview, ADeviceGongThatDoesNotDecodeIsNamedWithItsSize)
{
    std::function<void (const jobs::JobResult&)> pendingRead;

    // stopReading and save stay unset, as no case cancels or saves.
    ui::DeviceGongAccess access;
    access.deviceFile = "gong.mp3";
    access.read = [&] (std::function<void (const jobs::JobResult&)> whenDone) { pendingRead = std::move (whenDone); return true; };

    struct Case
    {
        jobs::JobResult read;
        juce::String description, message;
    };

    // An empty device file arrives with an outcome of its own and an error text, yet it is shown
    // like a gong of 0 bytes and leaves no message. Only the port failure passes its status on.
    const Case cases[] = {
        { { jobs::Outcome::succeeded, "Gong file read", binaryTestData (5000, 1) },
          "The device's gong is not a playable MP3 (5000 bytes)", "" },
        { { jobs::Outcome::emptyFile, "ERROR: gong file is empty", "" },
          "The device's gong is not a playable MP3 (0 bytes)", "" },
        // A failed read leaves the local file shown, and says why.
        { { jobs::Outcome::portFailed, "[ERROR]:Specified port does not exist", "" },
          "MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, stereo", "[ERROR]:Specified port does not exist" },
    };

    for (const auto& c : cases)
    {
        ui::GongPreview preview (toneFile ("stereo", stereoTone), access, noOutput());
        waitUntilShown (preview);

        click (GongPreviewProbe { preview }.deviceGong());
        ASSERT_NE (pendingRead, nullptr);
        pendingRead (c.read);
        // Cleared so that the check for a pending read in the next case cannot be met by this
        // case's callback.
        pendingRead = nullptr;
        // A gong from the device is checked and drawn anew, so the description is final only after
        // a second wait; after a failed read the local file is still loaded.
        waitUntilShown (preview);

        EXPECT_EQ (preview.getDescription(), c.description);
        EXPECT_EQ (preview.getMessage(), c.message);
        EXPECT_FALSE (preview.isReadingDevice());
    }
}

// The same steps as with the hand-made access, now through the real window, its job runner, the
// simulated device and the job log.
TEST (GongPreviewInTheWindow, TheDevicesGongIsReadFromTheDevicePlayedAndSaved)
{
    using namespace vx40::test::windowbench;

    // A job log of the test's own, read back at the end.
    const TemporaryDirectory state ("vx40-preview-log");
    // Set before the bench creates the window, so that its jobs are logged under the test's
    // folder. Being declared earlier, the setting outlives the bench, and the folder outlives the
    // setting.
    const ScopedEnvironment stateHome ("XDG_STATE_HOME", state.path().string());

    Bench bench;
    const auto deviceGong = contentsOf (toneFile ("stereo", stereoTone));
    // Puts a known tone on the device, so that the duration and the saved bytes can be compared
    // with it later.
    bench.device.putFile ("gong.mp3", deviceGong);

    auto record = std::make_shared<TestAudioOutputRecord>();
    auto& panel = bench.probe.gong();
    // Has to be in place before the icon is clicked, because the preview opened there gets its
    // output from it.
    bench.choosers.audioOutputs = testOutput (record);
    panel.setFileName (bench.localGong.getFullPathName());

    // The play icon opens the preview over the window, pointing at the icon.
    auto& icon = GongPathEditorProbe { GongComponentProbe { panel }.path() }.previewButton();
    click (icon);
    auto* preview = panel.getOpenPreview();
    ASSERT_NE (preview, nullptr);
    auto* box = preview->getParentComponent();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getParentComponent(), &bench.content);
    EXPECT_TRUE (bench.content.getLocalBounds().contains (box->getBounds())) << "the callout stays inside the window";
    EXPECT_LT (box->getBottom(), panel.getBottom()) << "it stands over the panel";
    waitUntilShown (*preview);

    GongPreviewProbe probe { *preview };
    click (probe.deviceGong());
    EXPECT_TRUE (bench.content.isTransferRunning()) << "the read is one of the window's jobs";
    waitForJob (bench.content);
    EXPECT_EQ (bench.probe.statusText(), "Gong file read");

    // `preview` and the probe are used again below, so the job must not have closed the preview or
    // put another in its place.
    ASSERT_EQ (panel.getOpenPreview(), preview);
    EXPECT_TRUE (preview->showsDeviceGong());
    EXPECT_EQ (probe.heading(), "gong.mp3 on the device");
    waitUntilShown (*preview);
    EXPECT_EQ (probe.duration(), "3.0 s");
    ASSERT_TRUE (pumpUntil ([&] { return preview->getPlayer().getPositionSeconds() > 0.3; }, 20000)) << "it plays at once";
    EXPECT_GT (record->peak.load(), 0.1f);
    EXPECT_FALSE (bench.saveTarget.exists()) << "nothing is saved unless asked";

    click (probe.save());
    // The save takes the bytes held by the preview; compared whole, they show that nothing was
    // lost between device, memory and file.
    EXPECT_EQ (contentsOf (bench.saveTarget), deviceGong);

    // It says where the file went, and the job log keeps it as the shortcut's save.
    const auto saved = "Gong file saved to " + bench.saveTarget.getFullPathName();
    EXPECT_EQ (preview->getMessage(), saved);
    EXPECT_EQ (bench.probe.statusText(), saved);

    // Asks for up to ten records, more than expected, so that a surplus one would show in the
    // count. They come oldest first.
    const auto records = jobs::JobLog().last (10);
    ASSERT_EQ (records.size(), 2u) << "the read, then the save";
    EXPECT_EQ (records[0].job, "read-gong");
    const auto& save = records[1];
    EXPECT_EQ (save.job, "save-gong");
    EXPECT_EQ (save.deviceFile, "gong.mp3");
    EXPECT_EQ (save.localFile, bench.saveTarget.getFullPathName().toStdString());
    EXPECT_EQ (save.bytes, deviceGong.size());
    EXPECT_EQ (save.outcome, "succeeded");
    EXPECT_EQ (save.status, saved.toStdString());
    EXPECT_EQ (save.portName, records[0].portName) << "the port the gong was read from";
    EXPECT_FALSE (save.portName.empty());

    // A destination that cannot take the file: its failure, logged as such.
    bench.choosers.gongSave = [&bench] { return bench.saveTarget.getSiblingFile ("no such folder/x.mp3"); };
    // The chosen folder does not exist, so the file cannot be created. The gong is still held in
    // memory and no second read is needed to try again.
    click (probe.save());
    EXPECT_TRUE (preview->getMessage().startsWith ("ERROR: ")) << preview->getMessage();
    const auto afterFailure = jobs::JobLog().last (10);
    // The failed attempt adds a record of its own after the two earlier ones.
    ASSERT_EQ (afterFailure.size(), 3u);
    EXPECT_EQ (afterFailure[2].job, "save-gong");
    EXPECT_EQ (afterFailure[2].outcome, "localFileFailed");
    EXPECT_EQ (afterFailure[2].status, preview->getMessage().toStdString());

    // The preview is gone after this call, so `preview`, `box` and `probe` must not be used any
    // more; the shared record can still be read.
    panel.closePreview();
    EXPECT_EQ (panel.getOpenPreview(), nullptr);
    EXPECT_FALSE (record->open) << "the output goes with the preview";
}

} // namespace vx40::test
