// Closing the window while a job runs: the operator is asked first and told
// what quitting does to the device file; "Quit" stops the job, and the
// program quits only once the job has closed the device file and the port.

#include "WindowBench.h"

#include <app/VX40Application.h>

using namespace windowbench;

namespace
{
    constexpr uint32_t lineRate = 11520;

    /** The program's window around the bench's window content, quitting into a counter. */
    struct WindowAround
    {
        explicit WindowAround (Bench& b)
            : bench (b), window ("Orvek VX40 Configurator 0.8.0", noPorts())
        {
            window.setContentNonOwned (&bench.content, true);
            window.setQuitActionForTesting ([this]
            {
                ++quits;
                // What holds at the moment the program would end.
                portFreeAtQuit = portIsFree (bench.device.portName());
                runningAtQuit = bench.content.isTransferRunning();
            });
        }

        ~WindowAround()   { window.clearContentComponent(); }

        Bench& bench;
        VX40Application::MainWindow window;
        int quits = 0;
        bool portFreeAtQuit = false, runningAtQuit = true;
    };
}

TEST (Quitting, WithoutAJobTheWindowClosesAtOnce)
{
    Bench bench;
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
