// Writes that end before the device has the whole file, and opens the device
// refuses, on a port in memory with a simulated clock (every case takes
// microseconds, whatever its pauses and time-outs): a cancel stops the data
// at once, and the device file is closed as soon as the device takes a
// command again; a write that was cut says how far it got and what the
// device now holds; a refused open says how the device refused.

#include <jobs/DeviceJobs.h>

#include <jobs/GongFromFile.h>
#include "ModelOnSimulatedPort.h"
#include "TemporaryDirectory.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

namespace vx40::test
{

using namespace vx40::jobs;
using namespace std::chrono_literals;

namespace
{
    double secondsBetween (serial::Clock::TimePoint from, serial::Clock::TimePoint to)
    {
        return std::chrono::duration<double> (to - from).count();
    }

    const std::string openForWriting = "AT+FSOPEN=gong.mp3,1\r\n";
    const std::string closeCommand = "AT+FSCLOSE=1\r\n";
}

TEST (StoppedWrites, ACancelStopsTheDataAtOnceAndTheFileIsClosedOnceTheDeviceTakesCommandsAgain)
{
    // The device takes every byte for data until its data time-out after the
    // last one: a close sent before that would be data to it. Devices differ
    // in what they say when they give up, and some wait longer than 3 s.
    struct GivingUp
    {
        std::chrono::milliseconds dataTimeout;
        bool errorWhenDataStops;
    };

    struct Case
    {
        const char* name;
        GivingUp device;
        double endsWithin;     // seconds from the cancel to the end of the job
        bool closeSentTwice;   // the first close was taken for data
    };

    const Case cases[] = {
        { "a device that answers ERROR when its 3 s have passed", { 3000ms, true }, 4.0, false },
        { "a device that gives up after 3 s without a word", { 3000ms, false }, 4.0, false },
        { "a device that waits 5 s, then answers ERROR", { 5000ms, true }, 11.0, true },
        { "a device that waits 5 s and says nothing", { 5000ms, false }, 11.0, true },
    };

    TemporaryDirectory folder ("vx40-stopped");
    const auto gong = binaryTestData (200000, 3);
    const auto local = (folder.path() / "gong.mp3").string();
    writeFileContents (local, gong);
    const auto writeCommand = "AT+FSWRITE=1," + std::to_string (gong.size()) + "\r\n";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SimulatedClock clock;
        SimulatedPort port (clock);
        ModelOnSimulatedPort::Options options;   // 115200 baud, and the 4 KB a USB adapter's driver holds
        options.dataTimeout = c.device.dataTimeout;
        options.errorWhenDataStops = c.device.errorWhenDataStops;
        ModelOnSimulatedPort device (port, clock, options);
        protocol::DeviceFileClient client (port, clock);

        std::atomic<bool> cancel { false };
        std::optional<serial::Clock::TimePoint> cancelledAt, stoppingAt;
        std::size_t writtenAtCancel = 0;
        std::vector<Phase> phases;

        // Cancelled from the progress, as the window's Cancel comes between two of its reports.
        JobMonitor monitor;
        monitor.cancelRequested = &cancel;
        monitor.onProgress = [&] (uint64_t done, uint64_t)
        {
            if (done > 30000 && ! cancel)
            {
                cancel = true;
                cancelledAt = clock.now();
                writtenAtCancel = port.written().size();
            }
        };
        monitor.onPhase = [&] (Phase phase)
        {
            phases.push_back (phase);
            stoppingAt = clock.now();
        };

        const auto job = writeGongFromFile (client, GongSlot::first, local, monitor);
        const auto ended = clock.now();

        EXPECT_EQ (job.outcome, Outcome::cancelled);
        EXPECT_EQ (job.status, "Cancelled: gong file incomplete on the device");
        ASSERT_TRUE (cancelledAt.has_value());

        // Not a byte of the file after the cancel: only the close.
        EXPECT_EQ (port.written().substr (writtenAtCancel), c.closeSentTwice ? closeCommand + closeCommand : closeCommand);
        const auto dataHandedOver = writtenAtCancel - openForWriting.size() - writeCommand.size();
        EXPECT_GT (port.discarded(), 0u) << "what the adapter still held was thrown away";
        EXPECT_EQ (device.dataTaken(), dataHandedOver - port.discarded() + (c.closeSentTwice ? closeCommand.size() : 0))
            << "the device got only what had left before the cancel";

        // Said at once, not after the seconds the device takes.
        ASSERT_EQ (phases, std::vector<Phase> { Phase::stopping });
        EXPECT_LT (secondsBetween (*cancelledAt, *stoppingAt), 0.5);

        // The close the device acted on as a command, once it had given up on the data.
        ASSERT_FALSE (device.commands.empty());
        EXPECT_EQ (device.commands.back().line, "AT+FSCLOSE=1");
        EXPECT_EQ (device.openFileCount(), 0) << "the device file is closed";
        EXPECT_EQ (device.writesGivenUp(), 1);
        EXPECT_GE (secondsBetween (device.lastDataAt, device.commands.back().at), c.device.dataTimeout.count() / 1000.0);
        EXPECT_LT (secondsBetween (device.commands.back().at, ended), 0.5) << "the job ends when the close is taken";
        EXPECT_LT (secondsBetween (*cancelledAt, ended), c.endsWithin);
        EXPECT_EQ (job.fileBytes, dataHandedOver - port.discarded()) << "what left before the cancel";
    }
}

TEST (StoppedWrites, AWriteCutShortSaysHowFarItGotAndWhatTheDeviceNowHolds)
{
    // The device opens its file for writing (which empties it), answers the
    // write command and takes the data; then something goes wrong. Progress
    // counts what left the computer, here all that was handed over.
    enum class Then { answerNothing, answerError, hangUp, stall };

    struct Case
    {
        const char* name;
        bool list;                      // the phone list, else the gong of the second slot
        std::string writeAnswer;        // to AT+FSWRITE
        std::size_t cutAfter;           // data bytes taken before `then` (the whole file: after all of it)
        Then then;
        std::string status;
    };

    const std::string connect = "\r\nCONNECT\r\n";
    const std::string listFile = std::string (5000, '7');
    const auto gong = binaryTestData (100000, 9);
    const std::string gongCut = "; gongR.mp3 on the device is incomplete until it is written again whole";
    const std::string listCut = "; phone_numbers.txt on the device is incomplete until it is written again whole";

    const Case cases[] = {
        { "the line goes at 30 %", false, connect, 30 * 1024, Then::hangUp,
          "ERROR: couldn't write gong file: the connection was lost at 30 %" + gongCut },
        { "the line goes after the last byte", false, connect, gong.size(), Then::hangUp,
          "ERROR: couldn't write gong file: the connection was lost at 100 %" + gongCut },
        { "the port takes no more at 62 %", false, connect, 61 * 1024, Then::stall,
          "ERROR: couldn't write gong file: the port stopped taking data at 62 %" + gongCut },
        { "no answer after the data", false, connect, gong.size(), Then::answerNothing,
          "ERROR: couldn't write gong file: the device stopped answering at 100 %" + gongCut },
        { "ERROR after the data", false, connect, gong.size(), Then::answerError,
          "ERROR: couldn't write gong file: the device refused the data at 100 %" + gongCut },
        { "ERROR to the write command", false, "\r\nERROR\r\n", 0, Then::answerNothing,
          "ERROR: couldn't write gong file: the device refused the data at 0 %" + gongCut },
        { "OK without CONNECT", false, "\r\nOK\r\n", 0, Then::answerNothing,
          "ERROR: couldn't write gong file: the device did not take the data (no CONNECT) at 0 %" + gongCut },
        { "no answer to the write command", false, "", 0, Then::answerNothing,
          "ERROR: couldn't write gong file: the device stopped answering at 0 %" + gongCut },
        { "a list whose line goes at 40 %", true, connect, 2048, Then::hangUp,
          "ERROR: couldn't write file: the connection was lost at 40 %" + listCut },
        { "a list refused after its text", true, connect, listFile.size(), Then::answerError,
          "ERROR: couldn't write file: the device refused the data at 100 %" + listCut },
    };

    TemporaryDirectory folder ("vx40-cut");
    const auto local = (folder.path() / "gong.mp3").string();
    writeFileContents (local, gong);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SimulatedClock clock;
        SimulatedPort port (clock);
        protocol::DeviceFileClient client (port, clock);
        const auto size = c.list ? listFile.size() : gong.size();

        bool takingData = false;
        std::size_t taken = 0;

        port.onWrite = [&] (const std::string& bytes)
        {
            if (takingData)
            {
                taken += bytes.size();

                if (taken >= c.cutAfter)
                {
                    takingData = false;

                    switch (c.then)
                    {
                        case Then::answerError:   port.arrive ("\r\nERROR\r\n"); break;
                        case Then::answerNothing: break;
                        case Then::hangUp:        port.hangUp(); break;
                        case Then::stall:         port.stall(); break;
                    }
                }
                return;
            }

            if (bytes.rfind ("AT+FSOPEN=", 0) == 0)
                port.arrive ("\r\n+FSOPEN: 1\r\n\r\nOK\r\n");
            else if (bytes.rfind ("AT+FSWRITE=", 0) == 0)
            {
                port.arrive (c.writeAnswer);
                takingData = c.writeAnswer == connect;
            }
            else
                port.arrive ("\r\nOK\r\n");
        };

        uint64_t lastReported = 0;
        JobMonitor monitor;
        monitor.onProgress = [&] (uint64_t done, uint64_t) { lastReported = done; };

        const auto job = c.list ? writePhoneList (client, defaultPhoneListFile, DeviceBytes { listFile }, monitor)
                                : writeGongFromFile (client, GongSlot::second, local, monitor);

        EXPECT_EQ (job.outcome, Outcome::transferFailed);
        EXPECT_EQ (job.status, c.status);
        EXPECT_EQ (job.fileBytes, std::min (c.cutAfter, size)) << "as far as it got";
        EXPECT_EQ (lastReported, job.fileBytes) << "the progress said so last";

        if (c.then != Then::hangUp && c.then != Then::stall)
        {
            EXPECT_NE (port.written().find (closeCommand), std::string::npos) << "the device file is closed";
        }
    }
}

TEST (StoppedWrites, AServerThatReadsNothingWhileItsBufferDrainsStopsOnlyAPortWithoutOne)
{
    // ser2net takes about 120 KB, then reads nothing for ten seconds while it
    // puts them on the line at 115200 baud. A network port says what it may
    // hold beyond sight; a local port that takes nothing for that long has stopped.
    struct Case
    {
        const char* name;
        std::size_t beyondSight;
        Outcome outcome;
        std::string status;
    };

    const Case cases[] = {
        { "a network port (256 KB beyond sight)", 256 * 1024, Outcome::succeeded, "Gong file written" },
        { "a local port", 0, Outcome::transferFailed,
          "ERROR: couldn't write gong file: the port stopped taking data at 30 %; "
          "gong.mp3 on the device is incomplete until it is written again whole" },
    };

    TemporaryDirectory folder ("vx40-server-pause");
    const auto gong = binaryTestData (100000, 4);
    const auto local = (folder.path() / "gong.mp3").string();
    writeFileContents (local, gong);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SimulatedClock clock;
        SimulatedPort port (clock);
        port.holdBeyondSight (c.beyondSight);
        protocol::DeviceFileClient client (port, clock);

        bool takingData = false;
        std::string data;

        port.onWrite = [&] (const std::string& bytes)
        {
            if (takingData)
            {
                data += bytes;
                if (data.size() == 30 * 1024)
                    port.pauseTaking (10500ms);
                if (data.size() == gong.size())
                {
                    takingData = false;
                    port.arrive ("\r\nOK\r\n");
                }
                return;
            }

            if (bytes.rfind ("AT+FSOPEN=", 0) == 0)
                port.arrive ("\r\n+FSOPEN: 1\r\n\r\nOK\r\n");
            else if (bytes.rfind ("AT+FSWRITE=", 0) == 0)
            {
                port.arrive ("\r\nCONNECT\r\n");
                takingData = true;
            }
            else
                port.arrive ("\r\nOK\r\n");
        };

        const auto job = writeGongFromFile (client, GongSlot::first, local);

        EXPECT_EQ (job.outcome, c.outcome);
        EXPECT_EQ (job.status, c.status);
        if (c.outcome == Outcome::succeeded)
        {
            EXPECT_EQ (data, gong) << "every byte once, none lost in the pause";
        }
    }
}

TEST (StoppedWrites, ARefusedOpenSaysHowTheDeviceRefused)
{
    struct Case { const char* name; std::string answer; std::string cause; };

    const Case cases[] = {
        { "ERROR", "\r\nERROR\r\n", "the device refused to open gongR.mp3 (it answered ERROR)" },
        { "an answer without a handle", "\r\nOK\r\n", "the device answered the open of gongR.mp3 without a handle" },
        { "a handle line without a number", "\r\n+FSOPEN:\r\n\r\nOK\r\n",
          "the device answered the open of gongR.mp3 without a handle" },
        { "handle 0", "\r\n+FSOPEN: 0\r\n\r\nOK\r\n",
          "the device answered the open of gongR.mp3 with handle 0, which is no usable handle" },
        { "not a byte", "", "no answer from the device on this port (is it the VX40's port?)" },
    };

    TemporaryDirectory folder ("vx40-open");
    const auto local = (folder.path() / "gong.mp3").string();
    writeFileContents (local, "ID3\x04");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SimulatedClock clock;
        SimulatedPort port (clock);
        answerCommandLines (port, [&] (const std::string&) { return c.answer; });
        protocol::DeviceFileClient client (port, clock);

        const auto gongWrite = writeGongFromFile (client, GongSlot::second, local);
        EXPECT_EQ (gongWrite.outcome, Outcome::openFailed);
        EXPECT_EQ (gongWrite.status, "ERROR: couldn't open gong file: " + c.cause);

        auto listCause = c.cause;
        if (const auto at = listCause.find ("gongR.mp3"); at != std::string::npos)
            listCause.replace (at, 9, "night.txt");

        const auto listRead = readPhoneList (client, "night.txt");
        EXPECT_EQ (listRead.status, "ERROR: couldn't open file: " + listCause);

        EXPECT_EQ (port.written().find ("AT+FSCLOSE"), std::string::npos) << "nothing was opened, nothing is closed";
    }
}

} // namespace vx40::test
