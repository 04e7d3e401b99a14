// The five jobs through network ports: rfc2217:// and socket:// through
// Debian's ser2net, in front of the simulated device on a pseudo-terminal.
// Lists and gongs come through byte for byte; a server that goes away in the
// middle of a transfer fails the job, which never reports success.

#include <jobs/DeviceJobs.h>

#include <jobs/GongFromFile.h>
#include "Mp3Fixtures.h"
#include "Ser2Net.h"
#include "SimulatorOnPseudoTerminal.h"

#include <gtest/gtest.h>

#include <thread>

namespace vx40::test
{

using namespace vx40::jobs;
using namespace std::chrono_literals;

namespace
{
    std::string everyByteValue()
    {
        std::string all;
        for (int round = 0; round < 8; ++round)
            for (int i = 0; i < 256; ++i)
                all.push_back (static_cast<char> (i));
        return all;
    }

    const char* transportName (bool rfc2217)   { return rfc2217 ? "rfc2217" : "socket"; }
}

TEST (NetworkJobs, AllFiveJobsThroughBothTransports)
{
    for (const bool rfc2217 : { true, false })
    {
        SCOPED_TRACE (transportName (rfc2217));
        SimulatorOnPseudoTerminal device;
        Ser2Net server ({ { rfc2217, device.simulator.slavePath() } });
        const auto port = server.portName (0);

        // The list: read as the device has it, written and read back.
        device.putFile ("phone_numbers.txt", "+4930123456\r\n+4940987654\r\n");
        const auto read = readPhoneList (port, "phone_numbers.txt");
        EXPECT_EQ (read.outcome, Outcome::succeeded) << read.status;
        EXPECT_EQ (read.data, "+4930123456\r\n+4940987654\r\n");

        const std::string list = "0172 5550001\r\n0172 5550002\r\n";
        const auto written = writePhoneList (port, "phone_numbers.txt", DeviceBytes { list });
        EXPECT_EQ (written.outcome, Outcome::succeeded) << written.status;
        EXPECT_EQ (device.file ("phone_numbers.txt"), list);

        // A gong: every frame starts with 0xFF, and every byte value is in it.
        const auto gong = mp3TestData (40000, 3) + everyByteValue();
        const auto gongPath = device.scratchPath ("door.mp3");
        writeFileContents (gongPath, gong);

        const auto wrote = writeGongFromFile (port, GongSlot::first, gongPath.string());
        EXPECT_EQ (wrote.outcome, Outcome::succeeded) << wrote.status;
        EXPECT_EQ (device.file ("gong.mp3"), gong);

        device.putFile ("gongR.mp3", everyByteValue() + gong);
        const auto readBack = readGong (port, GongSlot::second);
        EXPECT_EQ (readBack.outcome, Outcome::succeeded) << readBack.status;
        EXPECT_EQ (readBack.data, everyByteValue() + gong);

        const auto savedPath = device.scratchPath ("saved.mp3");
        const auto saved = saveGong (port, GongSlot::first, savedPath.string());
        EXPECT_EQ (saved.outcome, Outcome::succeeded) << saved.status;
        EXPECT_EQ (fileContents (savedPath), gong);
    }
}

TEST (NetworkJobs, AServerThatGoesAwayDuringAGongWriteFailsTheJob)
{
    for (const bool rfc2217 : { true, false })
    {
        SCOPED_TRACE (transportName (rfc2217));
        SimulatorOnPseudoTerminal device (11520);   // the line rate: the write takes seconds
        Ser2Net server ({ { rfc2217, device.simulator.slavePath() } });

        const auto gong = mp3TestData (200000, 5);
        const auto gongPath = device.scratchPath ("door.mp3");
        writeFileContents (gongPath, gong);

        std::atomic<uint64_t> progress { 0 };
        JobMonitor monitor;
        monitor.onProgress = [&] (uint64_t done, uint64_t) { progress = done; };

        std::thread killer ([&]
        {
            for (int i = 0; i < 2000 && progress < 20000; ++i)
                std::this_thread::sleep_for (10ms);
            server.stop();
        });

        const auto result = writeGongFromFile (server.portName (0), GongSlot::first, gongPath.string(), monitor);
        killer.join();

        EXPECT_EQ (result.outcome, Outcome::transferFailed) << result.status;
        EXPECT_EQ (result.status.rfind ("ERROR: ", 0), 0u) << result.status;
        EXPECT_NE (result.status.find ("the connection was lost"), std::string::npos) << result.status;
        EXPECT_NE (device.file ("gong.mp3"), gong);
    }
}

} // namespace vx40::test
