// The window while a job runs against a device at 115200 baud: the job runs
// on the worker, so the message thread goes on (timers fire, the window
// repaints), the status line shows how far the job is, the controls that
// would start another job are disabled, and Escape or Cancel stops it.

#include "WindowBench.h"

#include <app/MainWindow.h>

#include <algorithm>
#include <set>

namespace vx40::test
{

using namespace vx40::test::windowbench;

namespace
{
    constexpr uint32_t lineRate = 11520;   // bytes a second at 115200 baud, 8N1
    constexpr size_t gongSize = 64 * 1024;

    // The time left shows once 2.5 s of a transfer are measured (a second of
    // warm-up, then 1.5 s of rate): a gong that takes 11 s on the line leaves it
    // room to show also on a machine busy with other tests.
    constexpr size_t longGongSize = 128 * 1024;

    // How long a device may take to close a file after a job has ended (for a
    // stopped read, the rest of the file goes out first). Only against a hang.
    constexpr int closeLimitMs = 30000;

    /** A timer on the message thread, every 10 ms. */
    struct TickCounter : juce::Timer
    {
        TickCounter()                    { startTimer (10); }
        ~TickCounter() override          { stopTimer(); }
        void timerCallback() override    { ++ticks; }
        int ticks = 0;
    };

    /** A transparent component over the status line, painted whenever the window draws it. */
    struct PaintCounter : juce::Component
    {
        PaintCounter()                          { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics&) override   { ++paints; }
        int paints = 0;
    };

    /** The bench's window on the screen, so that it is really drawn. */
    struct OnScreen
    {
        explicit OnScreen (Bench& bench)
            : window ("VX40 test window", juce::Colours::lightgrey, 0)
        {
            window.setContentNonOwned (&bench.content, true);
            bench.content.addAndMakeVisible (paintCounter);
            auto& status = bench.probe.status();
            paintCounter.setBounds (bench.content.getLocalArea (&status, status.getLocalBounds()));
            window.setVisible (true);
            pumpMessages (100);
        }

        ~OnScreen()
        {
            paintCounter.getParentComponent()->removeChildComponent (&paintCounter);
            window.clearContentComponent();
        }

        PaintCounter paintCounter;
        juce::DocumentWindow window;
    };

    /** The controls that start a job or change its port, and whether each is enabled. */
    std::vector<std::pair<juce::String, bool>> jobControls (MainContentComponentProbe& probe)
    {
        GongComponentProbe gong { probe.gong() }, gongR { probe.gongR() };

        return { { "Read", probe.readButton().isEnabled() },
                 { "Write", probe.writeButton().isEnabled() },
                 { "gong Write", gong.write().isEnabled() },
                 { "gong Browse", gong.browse().isEnabled() },
                 { "gongR Write", gongR.write().isEnabled() },
                 { "gongR Browse", gongR.browse().isEnabled() },
                 { "port list", probe.ports().isEnabled() },
                 { "refresh", probe.refreshButton().isEnabled() },
                 { "file name", probe.fileName().isEnabled() } };
    }

    void expectJobControls (MainContentComponentProbe& probe, bool enabled, const char* when)
    {
        for (const auto& [name, isEnabled] : jobControls (probe))
            EXPECT_EQ (isEnabled, enabled) << name << " " << when;
    }

    /** The percentage in a progress text ("Writing gong.mp3... 45 % (7 s left)"), or -1. */
    int percentIn (const juce::String& status)
    {
        const auto at = status.indexOf (" %");
        if (at < 0)
            return -1;

        return status.substring (0, at).fromLastOccurrenceOf (" ", false, false).getIntValue();
    }

    /** What the window showed at one moment of a running job. */
    struct Moment
    {
        juce::String status;
        int ticks, paints;
        bool controlsDisabled, cancelShown;
    };

    enum class Stop { none, escape, cancelButton };
}

TEST (LiveWindow, TransfersKeepTheWindowAliveAndShowProgress)
{
    struct Case
    {
        const char* name;
        Job job;
        Stop stop;                    // how the operator stops it, at about a quarter
        const char* progressPrefix;   // e.g. "Writing gong.mp3... "
        const char* finalStatus;
        std::function<void (Bench&, const std::string& deviceGong, const std::string& localGong)> check;
    };

    const Case cases[] = {
        { "gong write", Job::gongWrite, Stop::none, "Writing gong.mp3... ", "Gong file written",
          [] (Bench& b, const std::string&, const std::string& local)
          {
              EXPECT_EQ (b.device.file ("gong.mp3"), local);
          } },
        { "gong save", Job::save, Stop::none, "Reading gong.mp3... ", "Gong file saved",
          [] (Bench& b, const std::string& deviceGong, const std::string&)
          {
              EXPECT_EQ (fileBytes (b.saveTarget), deviceGong);
          } },
        { "gong save cancelled with Escape", Job::save, Stop::escape, "Reading gong.mp3... ", "Cancelled: gong file not read",
          [] (Bench& b, const std::string&, const std::string&)
          {
              EXPECT_EQ (fileBytes (b.saveTarget), "an older file") << "the destination is untouched";
          } },
        { "gong save cancelled with the button", Job::save, Stop::cancelButton, "Reading gong.mp3... ",
          "Cancelled: gong file not read",
          [] (Bench& b, const std::string&, const std::string&)
          {
              EXPECT_EQ (fileBytes (b.saveTarget), "an older file") << "the destination is untouched";
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Bench bench (Fault::none, lineRate);
        const auto deviceGong = binaryTestData (longGongSize, 5);
        const auto localGong = mp3TestData (longGongSize, 6);
        bench.device.putFile ("gong.mp3", deviceGong);
        bench.localGong.replaceWithData (localGong.data(), localGong.size());
        bench.saveTarget.replaceWithText ("an older file");

        OnScreen screen (bench);
        TickCounter timer;
        std::vector<Moment> moments;
        bool stopped = false;

        bench.start (c.job);
        ASSERT_TRUE (bench.content.isTransferRunning());

        while (bench.content.isTransferRunning())
        {
            const auto controls = jobControls (bench.probe);
            moments.push_back ({ bench.probe.statusText(), timer.ticks, screen.paintCounter.paints,
                                 std::none_of (controls.begin(), controls.end(), [] (const auto& control) { return control.second; }),
                                 bench.probe.cancelButton().isVisible() });

            if (c.stop != Stop::none && ! stopped && percentIn (moments.back().status) >= 25)
            {
                if (c.stop == Stop::escape)
                    EXPECT_TRUE (bench.content.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
                else
                    bench.probe.cancelButton().triggerClick();

                pumpMessages (10);
                stopped = true;
                EXPECT_TRUE (bench.probe.statusText().startsWith ("Cancelling... closing gong.mp3"))
                    << bench.probe.statusText();
            }

            pumpMessages (20);
        }

        // While it ran: the controls off, Cancel on offer, progress rising.
        ASSERT_GE (moments.size(), 3u);
        std::vector<int> percents;
        bool timeLeftShown = false;

        for (const auto& moment : moments)
        {
            EXPECT_TRUE (moment.controlsDisabled) << moment.status;
            EXPECT_TRUE (moment.cancelShown) << moment.status;

            if (moment.status.startsWith (c.progressPrefix))
            {
                percents.push_back (percentIn (moment.status));
                timeLeftShown = timeLeftShown || moment.status.contains (" s left)");
            }
        }

        EXPECT_TRUE (std::is_sorted (percents.begin(), percents.end())) << "progress never goes back";
        EXPECT_GE (std::set<int> (percents.begin(), percents.end()).size(), 3u) << "progress moves";
        EXPECT_TRUE (timeLeftShown || c.stop != Stop::none) << "a whole transfer shows its time left";

        // The message thread went on all along: its timer fired and the window was drawn.
        EXPECT_GT (moments.back().ticks, moments.front().ticks);
        EXPECT_GT (moments.back().paints, moments.front().paints);

        // The end: the job's own text, every control back.
        EXPECT_EQ (bench.probe.statusText(), c.finalStatus);
        expectJobControls (bench.probe, true, "after the job");
        EXPECT_FALSE (bench.probe.cancelButton().isVisible());
        EXPECT_FALSE (bench.probe.phoneNumbers().isReadOnly());
        c.check (bench, deviceGong, localGong);

        EXPECT_TRUE (portIsFree (bench.device.portName()));

        // A device that was stopped in the middle of sending a file takes the
        // close command once it has sent the rest.
        EXPECT_TRUE (pumpUntil ([&bench] { return bench.device.received ("AT+FSCLOSE=1"); }, closeLimitMs))
            << "the device file is closed";
        EXPECT_TRUE (pumpUntil ([&bench] { return bench.device.simulator.openFileCount() == 0; }, closeLimitMs));
    }
}

TEST (LiveWindow, EachJobDisablesWhatWouldStartAnotherAndProtectsTheEditor)
{
    struct Case { const char* name; Job job; bool editorReadOnly; };

    const Case cases[] = {
        { "list read",   Job::read,      true },    // its text is replaced at the end
        { "list write",  Job::writeYes,  true },    // what the editor shows is what is written
        { "gong write",  Job::gongWrite, false },
        { "gongR write", Job::gongRWrite, false },
        { "gong save",   Job::save,      false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Bench bench;   // the device's fixed pauses keep every job running for a while
        int dialogs = 0;
        bench.choosers.gongSave = [&] { ++dialogs; return bench.saveTarget; };

        bench.start (c.job);
        ASSERT_TRUE (bench.content.isTransferRunning());
        const auto dialogsAtStart = dialogs;

        expectJobControls (bench.probe, false, "during the job");
        EXPECT_EQ (bench.probe.phoneNumbers().isReadOnly(), c.editorReadOnly);
        EXPECT_TRUE (bench.probe.cancelButton().isVisible());
        EXPECT_FALSE (bench.content.keyPressed (juce::KeyPress ('R', ctrlShiftAlt, 0))) << "no gong save meanwhile";
        EXPECT_EQ (dialogs, dialogsAtStart);

        waitForJob (bench.content);
        expectJobControls (bench.probe, true, "after the job");
        EXPECT_FALSE (bench.probe.phoneNumbers().isReadOnly());
        EXPECT_FALSE (bench.probe.cancelButton().isVisible());
        EXPECT_FALSE (bench.probe.statusText().startsWith ("ERROR")) << bench.probe.statusText();
    }

    // A failed job gives everything back too.
    Bench bench (Fault::openError);
    bench.start (Job::read);
    expectJobControls (bench.probe, false, "during the failing job");
    waitForJob (bench.content);
    EXPECT_EQ (bench.probe.statusText(), "ERROR: couldn't open file: the device refused to open phone_numbers.txt (it answered ERROR)");
    expectJobControls (bench.probe, true, "after the failed job");
    EXPECT_FALSE (bench.probe.phoneNumbers().isReadOnly());
}

TEST (LiveWindow, AWriteStopsOnlyAfterTheOperatorAgrees)
{
    Bench bench (Fault::none, lineRate);
    const auto localGong = mp3TestData (gongSize, 8);
    bench.localGong.replaceWithData (localGong.data(), localGong.size());

    bench.start (Job::gongWrite);
    ASSERT_TRUE (pumpUntil ([&] { return percentIn (bench.probe.statusText()) > 0; }, 60000));

    // Escape asks; "Keep writing" goes on.
    EXPECT_TRUE (bench.content.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    auto* question = showingAlert();
    ASSERT_NE (question, nullptr);
    EXPECT_TRUE (alertMessage (*question).contains ("Stop writing gong.mp3 now?")) << alertMessage (*question);
    EXPECT_TRUE (alertMessage (*question).contains ("gong (gong.mp3) stays incomplete until it is written again whole"))
        << alertMessage (*question);
    ASSERT_TRUE (answerAlert ("Keep writing"));
    EXPECT_TRUE (bench.content.isTransferRunning());
    EXPECT_TRUE (bench.probe.statusText().startsWith ("Writing gong.mp3... ")) << bench.probe.statusText();

    // The Cancel button asks the same; "Stop writing" stops it, and says at
    // once that the device takes a while over it.
    bench.probe.cancelButton().triggerClick();
    ASSERT_TRUE (answerAlert ("Stop writing"));
    EXPECT_EQ (bench.probe.statusText(), "Stopping: the device takes up to 3 s to finish the file");
    waitForJob (bench.content);

    EXPECT_EQ (bench.probe.statusText(), "Cancelled: gong file incomplete on the device");
    EXPECT_LT (bench.device.file ("gong.mp3").size(), localGong.size());
    EXPECT_TRUE (bench.device.received ("AT+FSCLOSE=1")) << "the close reached the device as a command";
    EXPECT_EQ (bench.device.simulator.openFileCount(), 0);
    EXPECT_TRUE (portIsFree (bench.device.portName()));
    expectJobControls (bench.probe, true, "after the stopped write");

    // The device takes the next write whole.
    bench.run (Job::gongWrite);
    EXPECT_EQ (bench.probe.statusText(), "Gong file written");
    EXPECT_EQ (bench.device.file ("gong.mp3"), localGong);
}

TEST (LiveWindow, AnUnansweredStopQuestionGoesWhenTheWriteEnds)
{
    Bench bench (Fault::none, lineRate);
    const auto localGong = mp3TestData (32 * 1024, 9);
    bench.localGong.replaceWithData (localGong.data(), localGong.size());

    bench.start (Job::gongWrite);
    ASSERT_TRUE (pumpUntil ([&] { return percentIn (bench.probe.statusText()) > 0; }, 60000));
    EXPECT_TRUE (bench.content.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_NE (showingAlert(), nullptr);

    waitForJob (bench.content);
    EXPECT_EQ (bench.probe.statusText(), "Gong file written");
    EXPECT_EQ (bench.device.file ("gong.mp3"), localGong);
    EXPECT_EQ (showingAlert(), nullptr) << "the question about the ended write is gone";
}

TEST (LiveWindow, AListWriteCancelledLeavesTheDeviceReadyForTheNext)
{
    Bench bench (Fault::none, lineRate);
    juce::String longList;
    for (int i = 0; longList.length() < 40000; ++i)
        longList << "+49 30 " << juce::String (1000000 + i) << "\n";
    bench.probe.phoneNumbers().setText (longList);

    bench.start (Job::writeYes);
    ASSERT_TRUE (pumpUntil ([&] { return percentIn (bench.probe.statusText()) > 0; }, 60000));
    EXPECT_TRUE (bench.probe.statusText().startsWith ("Writing phone_numbers.txt... ")) << bench.probe.statusText();
    EXPECT_TRUE (bench.probe.phoneNumbers().isReadOnly());

    EXPECT_TRUE (bench.content.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    auto* question = showingAlert();
    ASSERT_NE (question, nullptr);
    EXPECT_TRUE (alertMessage (*question).contains ("phone-number list (phone_numbers.txt) stays incomplete"))
        << alertMessage (*question);
    ASSERT_TRUE (answerAlert ("Stop writing"));
    waitForJob (bench.content);

    EXPECT_EQ (bench.probe.statusText(), "Cancelled: phone list incomplete on the device");
    EXPECT_EQ (bench.probe.phoneNumbers().getText(), longList) << "the editor keeps the operator's text";
    EXPECT_FALSE (bench.probe.phoneNumbers().isReadOnly());
    EXPECT_TRUE (bench.device.received ("AT+FSCLOSE=1"));
    EXPECT_EQ (bench.device.simulator.openFileCount(), 0);

    bench.run (Job::writeYes);
    EXPECT_EQ (bench.probe.statusText(), "File written");
    EXPECT_EQ (bench.device.file ("phone_numbers.txt"), longList.toStdString());
}

TEST (LiveWindow, EscapeReachesTheJobWhereverTheKeyboardFocusIs)
{
    struct Case { const char* name; std::function<juce::Component* (Bench&)> focus; };

    const Case cases[] = {
        { "nothing focused (as after a confirmation box)", [] (Bench&) -> juce::Component* { return nullptr; } },
        { "the phone-number editor",  [] (Bench& b) -> juce::Component* { return &b.probe.phoneNumbers(); } },
        { "the gong path field",      [] (Bench& b) -> juce::Component* { return &GongComponentProbe { b.probe.gong() }.path(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Bench bench (Fault::none, lineRate);
        bench.device.putFile ("gong.mp3", binaryTestData (gongSize, 12));

        juce::ApplicationCommandManager commands;
        app::MainWindow window ("Orvek VX40 Configurator 0.8.0", commands, [] {}, noPorts());
        window.setContentNonOwned (&bench.content, true);
        window.toFront (true);   // the window system's keyboard focus
        pumpMessages (200);

        bench.start (Job::save);
        ASSERT_TRUE (pumpUntil ([&] { return percentIn (bench.probe.statusText()) > 0; }, 60000));

        if (auto* target = c.focus (bench))
        {
            // The window system hands the focus over in its own time (later on a busy machine).
            target->grabKeyboardFocus();
            ASSERT_TRUE (pumpUntil ([&] { return target->hasKeyboardFocus (false); }, 10000)) << "the test could not focus it";
        }
        else if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        {
            focused->giveAwayKeyboardFocus();
        }

        // The key as the window system delivers it: to the focused control, else the window.
        ASSERT_NE (window.getPeer(), nullptr);
        EXPECT_TRUE (window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_TRUE (bench.probe.statusText().startsWith ("Cancelling... closing gong.mp3")) << bench.probe.statusText();

        waitForJob (bench.content);
        EXPECT_EQ (bench.probe.statusText(), "Cancelled: gong file not read");
        window.clearContentComponent();
    }
}

} // namespace vx40::test
