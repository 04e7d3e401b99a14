// Devices that answer later than the pauses, or put stray lines on the line:
// every job still succeeds with its exact bytes, at 115200 baud.

#include <jobs/DeviceJobs.h>

#include "GongFromFile.h"
#include "SimulatedDevice.h"

#include <gtest/gtest.h>

namespace vx40::test
{

using sim::Fault;
using namespace vx40::jobs;

TEST (AnswerTiming, LateAndStrayAnswersStillCarryEveryJobWhole)
{
    struct Case
    {
        const char* name;
        Fault fault;
        uint32_t delayMs;
        std::string strayLine;
        std::string leftover;   // queued in the port before the job's first command
    };

    const Case cases[] = {
        { "open's OK at once",            Fault::lateOpenResult, 0,    {}, {} },
        { "open's OK 450 ms late",        Fault::lateOpenResult, 450,  {}, {} },
        { "open's OK 1000 ms late",       Fault::lateOpenResult, 1000, {}, {} },
        { "open's OK 1500 ms late",       Fault::lateOpenResult, 1500, {}, {} },
        { "CONNECT 250 ms late",          Fault::lateConnect,    250,  {}, {} },
        { "CONNECT 600 ms late",          Fault::lateConnect,    600,  {}, {} },
        { "CONNECT 900 ms late",          Fault::lateConnect,    900,  {}, {} },
        { "stray OK before every answer", Fault::strayLine,      0,    "\r\nOK\r\n", {} },
        { "noise before every answer",    Fault::strayLine,      0,    "\r\n+CREG: 1\r\n", {} },
        { "leftover OK in the port",      Fault::none,           0,    {}, "\r\nOK\r\n" },
        { "leftover ERROR in the port",   Fault::none,           0,    {}, "\r\nERROR\r\n" },
        { "leftover open answer",         Fault::none,           0,    {}, "\r\n+FSOPEN: 7\r\n\r\nOK\r\n" },
    };

    const std::string deviceList = "\r\n+49 30 1234567\r\n# OK to call after 9\r\n+49 40 7654321\r\n";
    const std::string newList = "+49 89 5550000\n# CONNECT to the desk\n";
    const auto deviceGong = binaryTestData (5000, 1);
    const auto localGong = binaryTestData (6000, 2);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SimulatedDevice device (11520);
        device.putFile ("phone_numbers.txt", deviceList);
        device.putFile ("gong.mp3", deviceGong);
        device.simulator.setAnswerDelayMs (c.delayMs);
        if (! c.strayLine.empty())
            device.simulator.setStrayLine (c.strayLine);
        device.simulator.setFault (c.fault);

        const auto port = device.portName();
        const auto leaveLeftover = [&]
        {
            if (! c.leftover.empty())
                device.simulator.sendUnsolicited (c.leftover);
        };

        leaveLeftover();
        const auto read = readPhoneList (port, defaultPhoneListFile);
        EXPECT_EQ (read.status, "Ready");
        EXPECT_EQ (read.data, deviceList);

        leaveLeftover();
        EXPECT_EQ (writePhoneList (port, defaultPhoneListFile, newList).status, "File written");
        EXPECT_EQ (device.file ("phone_numbers.txt"), newList);

        const auto local = device.scratchPath ("local.mp3");
        std::ofstream (local, std::ios::binary) << localGong;
        const auto saved = device.scratchPath ("saved.mp3");

        leaveLeftover();
        EXPECT_EQ (saveGong (port, GongSlot::first, saved.string()).status, "Gong file saved");
        EXPECT_EQ (fileContents (saved), deviceGong);

        leaveLeftover();
        EXPECT_EQ (writeGongFile (port, GongSlot::second, local.string()).status, "Gong file written");
        EXPECT_EQ (device.file ("gongR.mp3"), localGong);

        EXPECT_EQ (device.simulator.openFileCount(), 0);
    }
}

} // namespace vx40::test
