// Devices that answer later than the pauses, or put stray lines on the line:
// every job still succeeds with its exact bytes, at 115200 baud.
//
// Every case runs against a device on a simulated line and clock, where the
// seconds of late answers cost nothing; one case of each behaviour (a late
// open result, a late CONNECT, a stray line, a leftover answer) also runs
// against the device simulator on a pseudo-terminal, on the real line and in
// real time.

#include <jobs/DeviceJobs.h>
#include <protocol/DeviceFileClient.h>

#include <jobs/GongFromFile.h>
#include "ModelOnSimulatedPort.h"
#include "SimulatorOnPseudoTerminal.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vx40::test
{

using sim::Fault;
using namespace vx40::jobs;

namespace
{
    struct Case
    {
        const char* name;
        Fault fault;
        uint32_t delayMs;
        std::string strayLine;
        std::string leftover;          // queued in the port before the job's first command
        bool onPseudoTerminal = false; // also against the simulator on a real line
    };

    /** The simulator on a pseudo-terminal at 11,520 bytes a second; jobs open the port by name. */
    class DeviceOnPseudoTerminal
    {
    public:
        explicit DeviceOnPseudoTerminal (const Case& c) : device (11520)
        {
            device.simulator.setAnswerDelayMs (c.delayMs);
            if (! c.strayLine.empty())
                device.simulator.setStrayLine (c.strayLine);
            device.simulator.setFault (c.fault);
        }

        void putFile (const std::string& name, const std::string& content)   { device.putFile (name, content); }
        std::string file (const std::string& name) const                     { return device.file (name); }
        int openFileCount() const                                            { return device.simulator.openFileCount(); }
        void sendUnsolicited (const std::string& bytes)                      { device.simulator.sendUnsolicited (bytes); }
        std::filesystem::path scratchPath (const std::string& name) const   { return device.scratchPath (name); }

        template <typename Job>
        JobResult run (Job&& job)
        {
            const auto port = device.portName();
            return job (port);
        }

    private:
        SimulatorOnPseudoTerminal device;
    };

    /** The same device model in memory on a SimulatedPort at the same rate; jobs get a client on it. */
    class DeviceOnSimulatedLine
    {
    public:
        explicit DeviceOnSimulatedLine (const Case& c) : device (port, clock, options (c)) {}

        void putFile (const std::string& name, const std::string& content)   { device.files[name] = content; }
        std::string file (const std::string& name) const                     { return device.files.at (name); }
        int openFileCount() const                                            { return device.openFileCount(); }
        void sendUnsolicited (const std::string& bytes)                      { device.sendUnsolicited (bytes); }
        std::filesystem::path scratchPath (const std::string& name) const   { return scratch / name; }

        template <typename Job>
        JobResult run (Job&& job)
        {
            protocol::DeviceFileClient client (port, clock);
            return job (client);
        }

    private:
        static ModelOnSimulatedPort::Options options (const Case& c)
        {
            ModelOnSimulatedPort::Options o;
            o.fault = c.fault;
            o.answerDelay = std::chrono::milliseconds (c.delayMs);
            if (! c.strayLine.empty())
                o.strayLine = c.strayLine;
            return o;
        }

        TemporaryDirectory scratch;
        SimulatedClock clock;
        SimulatedPort port { clock };
        ModelOnSimulatedPort device;
    };

    template <typename Device>
    void expectEveryJobWhole (Device& device, const Case& c)
    {
        const std::string deviceList = "\r\n+49 30 1234567\r\n# OK to call after 9\r\n+49 40 7654321\r\n";
        const std::string newList = "+49 89 5550000\n# CONNECT to the desk\n";
        const auto deviceGong = binaryTestData (5000, 1);
        const auto localGong = binaryTestData (6000, 2);

        device.putFile ("phone_numbers.txt", deviceList);
        device.putFile ("gong.mp3", deviceGong);

        const auto leaveLeftover = [&]
        {
            if (! c.leftover.empty())
                device.sendUnsolicited (c.leftover);
        };

        leaveLeftover();
        const auto read = device.run ([] (auto& port) { return readPhoneList (port, defaultPhoneListFile); });
        EXPECT_EQ (read.status, "Ready");
        EXPECT_EQ (read.data, deviceList);

        leaveLeftover();
        EXPECT_EQ (device.run ([&] (auto& port) { return writePhoneList (port, defaultPhoneListFile, DeviceBytes { newList }); }).status, "File written");
        EXPECT_EQ (device.file ("phone_numbers.txt"), newList);

        const auto local = device.scratchPath ("local.mp3");
        std::ofstream (local, std::ios::binary) << localGong;
        const auto saved = device.scratchPath ("saved.mp3");

        leaveLeftover();
        EXPECT_EQ (device.run ([&] (auto& port) { return saveGong (port, GongSlot::first, saved.string()); }).status, "Gong file saved");
        EXPECT_EQ (fileContents (saved), deviceGong);

        leaveLeftover();
        EXPECT_EQ (device.run ([&] (auto& port) { return writeGongFromFile (port, GongSlot::second, local.string()); }).status, "Gong file written");
        EXPECT_EQ (device.file ("gongR.mp3"), localGong);

        EXPECT_EQ (device.openFileCount(), 0);
    }
}

TEST (AnswerTiming, LateAndStrayAnswersStillCarryEveryJobWhole)
{
    const Case cases[] = {
        { "open's OK at once",            Fault::lateOpenResult, 0,    {}, {} },
        { "open's OK 450 ms late",        Fault::lateOpenResult, 450,  {}, {} },
        { "open's OK 1000 ms late",       Fault::lateOpenResult, 1000, {}, {} },
        { "open's OK 1500 ms late",       Fault::lateOpenResult, 1500, {}, {}, true },
        { "CONNECT 250 ms late",          Fault::lateConnect,    250,  {}, {} },
        { "CONNECT 600 ms late",          Fault::lateConnect,    600,  {}, {} },
        { "CONNECT 900 ms late",          Fault::lateConnect,    900,  {}, {}, true },
        { "stray OK before every answer", Fault::strayLine,      0,    "\r\nOK\r\n", {}, true },
        { "noise before every answer",    Fault::strayLine,      0,    "\r\n+CREG: 1\r\n", {} },
        { "leftover OK in the port",      Fault::none,           0,    {}, "\r\nOK\r\n" },
        { "leftover ERROR in the port",   Fault::none,           0,    {}, "\r\nERROR\r\n" },
        { "leftover open answer",         Fault::none,           0,    {}, "\r\n+FSOPEN: 7\r\n\r\nOK\r\n", true },
    };

    for (const auto& c : cases)
    {
        {
            SCOPED_TRACE (std::string (c.name) + ", simulated line");
            DeviceOnSimulatedLine device (c);
            expectEveryJobWhole (device, c);
        }

        if (c.onPseudoTerminal)
        {
            SCOPED_TRACE (std::string (c.name) + ", pseudo-terminal");
            DeviceOnPseudoTerminal device (c);
            expectEveryJobWhole (device, c);
        }
    }
}

} // namespace vx40::test
