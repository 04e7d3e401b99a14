// What the window makes of a job's progress and phases (writing, checking,
// stopping); the words themselves are tests/jobs/ProgressTextTests.cpp's.

#include "GuiTestSupport.h"

#include <ui/JobController.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vx40::test
{

//==============================================================================
// The window's status line during a job, from the job's progress and phases:
// a scripted job stands in for the device, one step at a time.

namespace
{
    /** A job the test moves on step by step. The job waits (bounded) for each
        step, or for a stop; it reports what the test tells it to. */
    struct ScriptedJob
    {
        std::atomic<int> allowed { 0 };    // steps the test has let happen
    
        /** On the job's thread: waits until step `n` is allowed or the job is
            to stop; true for the step. */
        bool waitForStep (int n, const jobs::JobMonitor& monitor)
        {
            for (int i = 0; i < 2000; ++i)   // 10 s at most
            {
                if (monitor.cancelRequested != nullptr && *monitor.cancelRequested)
                    return false;
                if (allowed >= n)
                    return true;
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
            return false;
        }
    };

    constexpr uint64_t gongSize = 48900;

    ui::DeviceJob gongWriteJob (std::shared_ptr<ScriptedJob> script, bool writes, bool checked)
    {
        ui::DeviceJob job;
        job.kind = writes ? jobs::JobKind::writeGong : jobs::JobKind::readGong;
        job.deviceFile = "gongR.mp3";
        job.startText = (writes ? "Writing" : "Reading") + juce::String (" gongR.mp3...");
        job.action = (writes ? "Writing" : "Reading") + juce::String (" gongR.mp3");
        job.work = [script, writes, checked] (const jobs::JobMonitor& monitor)
        {
            jobs::JobResult result;
            result.status = "done";

            const auto stopped = [&] (bool sending)
            {
                // A write stopped while sending says so; the device then takes its time.
                if (writes && sending)
                    monitor.onPhase (jobs::Phase::stopping);
                script->waitForStep (99, {});   // until the test lets it end
                result.outcome = jobs::Outcome::cancelled;
                result.status = "stopped";
                return result;
            };

            monitor.onProgress (gongSize * 40 / 100, gongSize);
            if (! script->waitForStep (1, monitor))
                return stopped (true);

            if (checked)
            {
                monitor.onProgress (gongSize, gongSize);
                monitor.onPhase (jobs::Phase::checking);
                if (! script->waitForStep (2, monitor))
                    return stopped (false);

                monitor.onProgress (gongSize * 40 / 100, gongSize);
                if (! script->waitForStep (3, monitor))
                    return stopped (false);
            }

            return result;
        };
        return job;
    }

    bool statusBecomes (ui::StatusBar& status, const juce::String& text, int limitMs = 5000)
    {
        const auto giveUp = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

        while (status.getText() != text)
        {
            if (juce::Time::getMillisecondCounter() > giveUp)
                return false;
            pumpMessages (10);
        }
        return true;
    }

    struct Window
    {
        juce::Component content;
        ui::StatusBar status;
        ui::JobController jobs { content, status };
    };
}

TEST (TransferProgress, ACheckedWriteSaysWhetherItWritesOrChecksCountingTheFileOnce)
{
    Window window;
    auto script = std::make_shared<ScriptedJob>();
    ASSERT_TRUE (window.jobs.start (gongWriteJob (script, true, true)));

    // No time left is shown before its estimate has one: not in the first moments.
    EXPECT_TRUE (statusBecomes (window.status, "Writing gongR.mp3... 40 %")) << window.status.getText();

    // The check starts from 0 in its own words, not at the written file's 100 %.
    script->allowed = 1;
    EXPECT_TRUE (statusBecomes (window.status, "Checking gongR.mp3... 0 %")) << window.status.getText();
    script->allowed = 2;
    EXPECT_TRUE (statusBecomes (window.status, "Checking gongR.mp3... 40 %")) << window.status.getText();

    // Stopping the check loses nothing on the device: no question, the usual words.
    window.jobs.requestCancel();
    EXPECT_EQ (showingAlert(), nullptr);
    EXPECT_EQ (window.status.getText(), "Cancelling... closing gongR.mp3 on the device");

    script->allowed = 99;
    ASSERT_TRUE (statusBecomes (window.status, "stopped"));
}

TEST (TransferProgress, AStoppedWriteSaysAtOnceThatTheDeviceTakesItsTimeAReadKeepsItsWords)
{
    for (const bool writes : { true, false })
    {
        SCOPED_TRACE (writes ? "write" : "read");
        Window window;
        auto script = std::make_shared<ScriptedJob>();
        ASSERT_TRUE (window.jobs.start (gongWriteJob (script, writes, false)));
        ASSERT_TRUE (statusBecomes (window.status, (writes ? "Writing" : "Reading") + juce::String (" gongR.mp3... 40 %")));

        window.jobs.requestCancel();

        if (writes)
        {
            ASSERT_TRUE (answerAlert ("Stop writing"));
            // Said when the stop is asked for, before the job has said a word.
            EXPECT_EQ (window.status.getText(), "Stopping: the device takes up to 3 s to finish the file");
            pumpMessages (300);   // the job's stopping phase says the same
            EXPECT_EQ (window.status.getText(), "Stopping: the device takes up to 3 s to finish the file");
        }
        else
        {
            EXPECT_EQ (showingAlert(), nullptr);
            EXPECT_EQ (window.status.getText(), "Cancelling... closing gongR.mp3 on the device");
        }

        script->allowed = 99;
        ASSERT_TRUE (statusBecomes (window.status, "stopped"));
    }
}

} // namespace vx40::test
