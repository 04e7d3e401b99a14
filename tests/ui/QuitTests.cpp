// Closing the window while a job runs: the operator is asked first and told
// what quitting does to the device file; "Quit" stops the job, and the
// program quits only once the job has closed the device file and the port.

#include "WindowBench.h"

#include <app/MainWindow.h>

namespace vx40::test
{

using namespace vx40::test::windowbench;

namespace
{
    constexpr uint32_t lineRate = 11520;

    /** The program's window around the bench's window content, quitting into a counter. */
    struct WindowAround
    {
        explicit WindowAround (Bench& b)
            : bench (b),
              window ("Orvek VX40 Configurator 0.8.0", commands, [this]
              {
                  ++quits;
                  // What holds at the moment the program would end.
                  portFreeAtQuit = portIsFree (bench.device.portName());
                  runningAtQuit = bench.content.isTransferRunning();
              }, noPorts())
        {
            window.setContentNonOwned (&bench.content, true);
        }

        ~WindowAround()   { window.clearContentComponent(); }

        Bench& bench;
        juce::ApplicationCommandManager commands;
        app::MainWindow window;
        int quits = 0;
        bool portFreeAtQuit = false, runningAtQuit = true;
    };
}

TEST (Quitting, WithoutAJobTheWindowClosesAtOnce)
{
    Bench bench;
    bench.probe.phoneNumbers().setText ({});   // nothing typed that quitting would lose
    WindowAround around (bench);

    around.window.closeButtonPressed();
    EXPECT_EQ (around.quits, 1);
    EXPECT_EQ (showingAlert(), nullptr);
}

TEST (Quitting, DuringAJobAsksThenStopsItAndFreesThePort)
{
    struct Case
    {
        const char* name;
        Job job;
        const char* answer;        // null: the question is dismissed with Escape
        const char* consequence;   // what the question says quitting does
        const char* statusWhenKept;
    };

    const Case cases[] = {
        { "gong write, Quit",         Job::gongWrite, "Quit",
          "the device's gong (gong.mp3) stays incomplete until it is written again whole", nullptr },
        { "gong save, Quit",          Job::save,      "Quit", "nothing on the device is lost", nullptr },
        { "list read, Quit",          Job::read,      "Quit", "nothing on the device is lost", nullptr },
        { "gong write, Keep running", Job::gongWrite, "Keep running",
          "the device's gong (gong.mp3) stays incomplete until it is written again whole", "Gong file written" },
        { "gong save, no answer (Escape)", Job::save, nullptr, "nothing on the device is lost", "Gong file saved" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Bench bench (Fault::none, lineRate);
        const auto gong = mp3TestData (48 * 1024, 11);
        bench.localGong.replaceWithData (gong.data(), gong.size());
        bench.device.putFile ("gong.mp3", gong);

        std::string longList;
        for (int i = 0; longList.size() < 30000; ++i)
            longList += "+49 40 " + std::to_string (2000000 + i) + "\r\n";
        bench.device.putFile ("phone_numbers.txt", longList);
        bench.probe.phoneNumbers().setText ({});   // nothing typed: the transfer's is the one question

        WindowAround around (bench);

        bench.start (c.job);
        ASSERT_TRUE (pumpUntil ([&] { return bench.probe.statusText().contains (" %"); }, 60000));

        around.window.closeButtonPressed();
        auto* question = showingAlert();
        ASSERT_NE (question, nullptr);
        EXPECT_TRUE (alertMessage (*question).startsWith ("A transfer is running")) << alertMessage (*question);
        EXPECT_TRUE (alertMessage (*question).contains (c.consequence)) << alertMessage (*question);

        around.window.closeButtonPressed();   // asking twice shows one question
        if (c.answer != nullptr)
        {
            ASSERT_TRUE (answerAlert (c.answer));
        }
        else
        {
            auto& box = static_cast<juce::Component&> (*question);   // its key handling, as the keyboard reaches it
            EXPECT_TRUE (box.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
            pumpMessages();
        }

        EXPECT_EQ (showingAlert(), nullptr);

        if (c.statusWhenKept == nullptr)
        {
            EXPECT_TRUE (bench.probe.statusText().startsWith ("Quitting... closing ")) << bench.probe.statusText();
        }

        waitForJob (bench.content);

        if (c.statusWhenKept != nullptr)
        {
            EXPECT_EQ (around.quits, 0) << "no answer to quit keeps the program running";
            EXPECT_EQ (bench.probe.statusText(), c.statusWhenKept);
            EXPECT_TRUE (c.job == Job::save ? fileBytes (bench.saveTarget) == gong : bench.device.file ("gong.mp3") == gong);
            continue;
        }

        EXPECT_EQ (around.quits, 1);
        EXPECT_FALSE (around.runningAtQuit);
        EXPECT_TRUE (around.portFreeAtQuit) << "the port was closed before quitting";

        // The close went out before the port was let go; a device stopped in the
        // middle of sending a file takes it once it has sent the rest.
        EXPECT_TRUE (pumpUntil ([&bench] { return bench.device.received ("AT+FSCLOSE=1"); }, 30000));
        EXPECT_TRUE (pumpUntil ([&bench] { return bench.device.simulator.openFileCount() == 0; }, 30000));
        EXPECT_TRUE (portIsFree (bench.device.portName()));
    }
}

//==============================================================================
// Edits in the list that never reached the device: quitting asks before they go.

namespace
{
    /** Types `text` at the end of the editor, key by key, as the keyboard would. */
    void typeAtEnd (juce::TextEditor& editor, const juce::String& text)
    {
        pumpMessages();   // the text the bench put in is announced first
        editor.moveCaretToEnd();

        for (auto c : text)
            ASSERT_TRUE (editor.keyPressed (juce::KeyPress ((int) c, juce::ModifierKeys(), c))) << (char) c;
    }

    const juce::String unsavedMessage = "The phone-number list has changes that were not written to the device. Quit anyway?";
}

TEST (Quitting, EditsNeverWrittenAreAskedAboutFirst)
{
    struct Case
    {
        const char* name;
        Fault fault;
        std::function<void (Bench&)> prepare;   // the bench's editor starts with a typed list
        bool asks;
    };

    const Case cases[] = {
        { "nothing typed",           Fault::none, [] (Bench& b) { b.probe.phoneNumbers().setText ({}); }, false },
        { "typed",                   Fault::none, [] (Bench&) {}, true },
        { "read since",              Fault::none, [] (Bench& b) { b.run (Job::read); }, false },
        { "typed after a read",      Fault::none, [] (Bench& b) { b.run (Job::read); typeAtEnd (b.probe.phoneNumbers(), "112"); }, true },
        { "typed and taken back",    Fault::none,
          [] (Bench& b)
          {
              b.run (Job::read);
              typeAtEnd (b.probe.phoneNumbers(), "1");
              b.probe.phoneNumbers().keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
          }, false },
        { "the typing brought back by Ctrl+Z after a read", Fault::none,
          [] (Bench& b)
          {
              b.run (Job::read);
              b.probe.phoneNumbers().keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
          }, true },
        { "written since",           Fault::none,       [] (Bench& b) { b.run (Job::writeYes); }, false },
        { "a write that failed",     Fault::writeError, [] (Bench& b) { b.run (Job::writeYes); }, true },
        { "a write answered No",     Fault::none,       [] (Bench& b) { b.run (Job::writeNo); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Bench bench (c.fault);
        c.prepare (bench);
        const auto text = bench.probe.phoneNumbers().getText();
        WindowAround around (bench);

        if (! c.asks)
        {
            around.window.closeButtonPressed();
            EXPECT_EQ (showingAlert(), nullptr);
            EXPECT_EQ (around.quits, 1);
            continue;
        }

        // Every way of saying no keeps the program and the list: the button,
        // Escape and Return; Ctrl+Q asks as the close button does.
        struct Answer { const char* name; std::function<void()> give; };
        const Answer keeping[] = {
            { "Keep editing", [] { ASSERT_TRUE (answerAlert ("Keep editing")); } },
            { "Escape",       [] { ASSERT_TRUE (pressKeyInAlert (juce::KeyPress (juce::KeyPress::escapeKey))); } },
            { "Return",       [] { ASSERT_TRUE (pressKeyInAlert (juce::KeyPress (juce::KeyPress::returnKey))); } },
        };

        for (const auto& answer : keeping)
        {
            SCOPED_TRACE (answer.name);
            EXPECT_TRUE (bench.content.keyPressed (juce::KeyPress ('Q', juce::ModifierKeys::ctrlModifier, 0)));
            around.window.closeButtonPressed();   // asking twice shows one question

            auto* question = showingAlert();
            ASSERT_NE (question, nullptr);
            EXPECT_EQ (question->getName(), "Unsaved List");
            EXPECT_EQ (alertMessage (*question), unsavedMessage);

            answer.give();
            EXPECT_EQ (showingAlert(), nullptr) << "one question, answered";
            EXPECT_EQ (around.quits, 0);
            EXPECT_EQ (bench.probe.phoneNumbers().getText(), text);
        }

        around.window.closeButtonPressed();
        ASSERT_TRUE (answerAlert ("Quit"));
        EXPECT_EQ (around.quits, 1);
        EXPECT_EQ (showingAlert(), nullptr);
    }
}

TEST (Quitting, ARunningTransfersQuestionComesBeforeTheListsAndTheJobRunsUntilBothSayQuit)
{
    for (const bool quitAtLast : { false, true })
    {
        SCOPED_TRACE (quitAtLast ? "Quit, Quit" : "Quit, Keep editing");
        Bench bench (Fault::none, lineRate);
        const auto gong = mp3TestData (48 * 1024, 11);
        bench.localGong.replaceWithData (gong.data(), gong.size());
        WindowAround around (bench);   // the bench's editor holds a typed list

        bench.start (Job::gongWrite);
        ASSERT_TRUE (pumpUntil ([&] { return bench.probe.statusText().contains (" %"); }, 60000));

        around.window.closeButtonPressed();
        auto* first = showingAlert();
        ASSERT_NE (first, nullptr);
        EXPECT_EQ (first->getName(), "Transfer Running");
        ASSERT_TRUE (answerAlert ("Quit"));

        // The list's question once the first has gone; the write goes on meanwhile.
        ASSERT_TRUE (pumpUntil ([] { return showingAlert() != nullptr; }, 5000));
        auto* second = showingAlert();
        EXPECT_EQ (second->getName(), "Unsaved List");
        EXPECT_TRUE (bench.content.isTransferRunning());
        EXPECT_TRUE (bench.probe.statusText().startsWith ("Writing gong.mp3... ")) << bench.probe.statusText();

        around.window.closeButtonPressed();
        EXPECT_EQ (showingAlert(), second) << "no third question";

        ASSERT_TRUE (answerAlert (quitAtLast ? "Quit" : "Keep editing"));
        EXPECT_EQ (showingAlert(), nullptr);

        if (! quitAtLast)
        {
            waitForJob (bench.content);
            EXPECT_EQ (bench.probe.statusText(), "Gong file written");
            EXPECT_EQ (bench.device.file ("gong.mp3"), gong);
            EXPECT_EQ (around.quits, 0);
            continue;
        }

        EXPECT_TRUE (bench.probe.statusText().startsWith ("Quitting... closing ")) << bench.probe.statusText();
        waitForJob (bench.content);
        EXPECT_EQ (around.quits, 1);
        EXPECT_FALSE (around.runningAtQuit);
        EXPECT_TRUE (around.portFreeAtQuit) << "the port was closed before quitting";
    }
}

} // namespace vx40::test
