// Tests of the device simulator, talking to it over its pseudo-terminal the
// way the configurator does: open the link, raw mode, write, read with poll.
//
// Deadlines below only keep a broken simulator from hanging the suite; no
// test asserts how long anything took.

#include "PortLists.h"
#include "ChildProcess.h"
#include "DeviceSimulator.h"
#include "LinePort.h"
#include "ScopedEnvironment.h"
#include "TemporaryDirectory.h"
#include "TestBytes.h"
#include "serial/PortDiscovery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace vx40::test
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sim::DeviceSimulator;
using sim::Fault;
using sim::SimulatorOptions;

namespace
{

using Clock = std::chrono::steady_clock;

// Both results carry the blank line ahead of them and the line end after, 6 bytes for OK and 9 for
// ERROR. Tests join them to other strings and compare byte for byte, so a change of framing here
// changes the expected answers throughout.
const std::string ok = "\r\nOK\r\n";
const std::string error = "\r\nERROR\r\n";

/** The port list as discovery gives it with the tests' switch kept to `folder`:
    the links there, and no port of the machine. */
PortNames portsListedIn (const std::string& folder)
{
    // Needs a name: it must live until the list has been built by the return expression, and a
    // temporary would end on this very line.
    const ScopedEnvironment only (serial::portsOnlyUnderVariable, folder);
    return portNames (serial::listPortInfos());
}

// Handle 1 gives "\r\n+FSOPEN: 1\r\n\r\nOK\r\n": the information line and the result each bring
// their own line ends, hence the doubled pair in the middle.
std::string openAnswer (int handle) { return "\r\n+FSOPEN: " + std::to_string (handle) + "\r\n" + ok; }

// The count is in bytes, and the content follows the CONNECT line directly with nothing added at
// its end. "0123456789" gives "\r\nCONNECT 10\r\n0123456789\r\nOK\r\n"; empty content gives a
// count of 0 and then OK at once.
std::string readAnswer (const std::string& content)
{
    return "\r\nCONNECT " + std::to_string (content.size()) + "\r\n" + content + ok;
}

// GoogleTest builds a new fixture for each test, so every test has its own scratch directory and
// link path. A test asks optionsFor for settings, changes what it needs, hands them to start and
// then opens a LinePort on the link.
class SimulatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories (files);
    }

    void TearDown() override
    {
        // Ends the simulator while the directory it serves is still there. As the last member
        // declared it would also be the first destroyed, so keep that order if members are added.
        simulator.reset();
    }

    // A rate of 0 means unpaced. The link path is set inside the scratch directory, so the default
    // port directory plays no part unless a test clears linkPath.
    SimulatorOptions optionsFor (uint32_t rate = 0) const
    {
        SimulatorOptions options;
        options.fileDirectory = files.string();
        options.linkPath = (root / "VX40_AT_PORT").string();
        options.bytesPerSecond = rate;
        return options;
    }

    DeviceSimulator& start (SimulatorOptions options)
    {
        // The new simulator is built before the assignment destroys the one held so far, and both
        // would use the same link path. Tests that start several in a loop therefore call
        // simulator.reset() first. The returned reference is good until the next start or reset.
        simulator = std::make_unique<DeviceSimulator> (std::move (options));
        return *simulator;
    }

    /** Sends one exchange and returns exactly as many bytes as `expected` has (or fewer). */
    static std::string exchange (LinePort& port, const std::string& sent, const std::string& expected)
    {
        // A failed send is recorded but does not end the test, since ASSERT_TRUE cannot be used in
        // a function that returns a value. Only expected.size() bytes are asked for, so surplus
        // bytes stay on the line and spoil the next exchange; tests end with receiveUntilQuiet to
        // catch those after the last one.
        EXPECT_TRUE (port.send (sent)) << "sending " << sent;
        return port.receive (expected.size());
    }

    // The order of these members matters: root is taken from scratch, and files from root, as the
    // fixture is built.
    TemporaryDirectory scratch { "vx40-simtest" };
    const fs::path root = scratch.path();
    const fs::path files = root / "files";
    std::unique_ptr<DeviceSimulator> simulator;
};

// One exchange on the line. An `expected` that is empty means silence, which only the fault table
// uses and which its loop checks in its own way.
struct Step
{
    std::string sent;
    std::string expected;
};

//==============================================================================
TEST_F (SimulatorTest, AnswersEveryCommandByteExactAndLogsTheCommandLines)
{
    const std::string list = "# Night shift\r\n+49 30 1234567\r\n";
    writeFileContents (files / "phone_numbers.txt", list);
    auto& sim = start (optionsFor());
    LinePort port (sim.linkPath());
    ASSERT_TRUE (port.isOpen());

    // The steps share one simulator and build on each other. The first open gets handle 1; the
    // open of the missing file fails without using up a number, so new.txt gets 2. Inserting or
    // moving an open shifts the handles in the steps below it.
    const std::vector<Step> steps = {
        { "AT\r\n", ok },
        { "AT+FSOPEN=phone_numbers.txt,2\r\n", openAnswer (1) },
        { "AT+FSREAD=1\r\n", readAnswer (list) },
        { "AT+FSCLOSE=1\r\n", ok },
        { "AT+FSCLOSE=1\r\n", error },                   // already closed
        { "AT+FSOPEN=missing.txt,2\r\n", error },        // reading needs the file
        { "AT+FSOPEN=new.txt,1\r\n", openAnswer (2) },   // handles count up
        { "AT+FSREAD=2\r\n", error },                    // opened for writing
        { "AT+FSWRITE=2,5\r\n12345", "\r\nCONNECT\r\n" + ok },
        { "AT+FSCLOSE=2\r\n", ok },
        { "AT+FSREAD=7\r\n", error },
        { "AT+FSWRITE=2,3\r\n", error },                 // closed handle: no CONNECT
        { "AT+FSOPEN=phone_numbers.txt,3\r\n", error },
        { "AT+FSOPEN=phone_numbers.txt\r\n", error },
        { "AT+FSREAD=-1\r\n", error },
        { "at\r\n", error },
        { "AT+CGMI\r\n", error },
        { "AT+GMI\r\n", "\r\nOrvek\r\n" + ok },
        { "AT+GMM\r\n", "\r\nVX40\r\n" + ok },
        { "AT+GMR\r\n", "\r\n1.0.0-sim\r\n" + ok },
        { "AT+GSN\r\n", "\r\nSIM00001\r\n" + ok },
        { "AT+GMI=1\r\n", error },
    };

    std::vector<std::string> expectedLog;
    for (const auto& step : steps)
    {
        EXPECT_EQ (exchange (port, step.sent, step.expected), step.expected) << "after " << step.sent;
        // Only the text before the first line end is a command. "AT+FSWRITE=2,5\r\n12345" is
        // expected in the log as "AT+FSWRITE=2,5", so write data showing up in the log fails the
        // comparison. Refused commands are logged like the others.
        expectedLog.push_back (step.sent.substr (0, step.sent.find ("\r\n")));
    }
    // Each exchange read only as many bytes as it expected, so an answer that is too long at the
    // last step shows only here.
    EXPECT_EQ (port.receiveUntilQuiet (150ms), "");

    EXPECT_EQ (sim.commandLog(), expectedLog);
    EXPECT_EQ (fileContents (files / "new.txt"), "12345");
    EXPECT_EQ (fileContents (files / "phone_numbers.txt"), list);
    EXPECT_EQ (sim.openFileCount(), 0);

    sim.clearLog();
    EXPECT_EQ (exchange (port, "AT\r\n", ok), ok);
    EXPECT_EQ (sim.commandLog(), std::vector<std::string> { "AT" });
}

TEST_F (SimulatorTest, BinaryFileRoundTripsAtTheLineRate)
{
    // Every byte value, and data that looks like answers and commands.
    std::string data;
    // Twelve rounds of 256 values make 3072 bytes, zero bytes included. The insertions below add
    // 6, 14 and 15, so 3107 bytes travel each way, a little over a quarter of a second at 11,520
    // bytes a second.
    for (int round = 0; round < 12; ++round)
        for (int value = 0; value < 256; ++value)
            data += static_cast<char> (value);
    // Text that reads as a result or a command sits in the middle of the data. Only the announced
    // count may decide where the data ends; a simulator that looked for lines would close handle 1
    // early and log a command that expectedLog does not have.
    data.insert (300, "\r\nOK\r\n");
    data.insert (900, "AT+FSCLOSE=1\r\n");
    data += "\r\nERROR\r\n\r\nOK\r\n";

    auto& sim = start (optionsFor (11520));
    LinePort port (sim.linkPath());
    ASSERT_TRUE (port.isOpen());

    EXPECT_EQ (exchange (port, "AT+FSOPEN=gong.mp3,1\r\n", openAnswer (1)), openAnswer (1));
    // The data goes out before CONNECT has been read.
    const std::string writeAnswer = "\r\nCONNECT\r\n" + ok;
    // Command and data leave in one send, so the simulator must keep what arrives behind the
    // command line and count it as data. LargeFilesMoveWholeWhenUnpaced covers the other order,
    // waiting for CONNECT first.
    EXPECT_EQ (exchange (port, "AT+FSWRITE=1," + std::to_string (data.size()) + "\r\n" + data, writeAnswer),
               writeAnswer);
    EXPECT_EQ (exchange (port, "AT+FSCLOSE=1\r\n", ok), ok);
    EXPECT_EQ (fileContents (files / "gong.mp3"), data);

    EXPECT_EQ (exchange (port, "AT+FSOPEN=gong.mp3,2\r\n", openAnswer (2)), openAnswer (2));
    EXPECT_EQ (exchange (port, "AT+FSREAD=2\r\n", readAnswer (data)), readAnswer (data));
    EXPECT_EQ (exchange (port, "AT+FSCLOSE=2\r\n", ok), ok);

    // An empty file both ways.
    EXPECT_EQ (exchange (port, "AT+FSOPEN=empty.bin,1\r\n", openAnswer (3)), openAnswer (3));
    // A count of zero still gets its CONNECT, and OK follows at once because no data is due.
    EXPECT_EQ (exchange (port, "AT+FSWRITE=3,0\r\n", writeAnswer), writeAnswer);
    EXPECT_EQ (exchange (port, "AT+FSOPEN=empty.bin,2\r\n", openAnswer (4)), openAnswer (4));
    EXPECT_EQ (exchange (port, "AT+FSREAD=4\r\n", readAnswer ("")), readAnswer (""));

    const std::vector<std::string> expectedLog = {
        "AT+FSOPEN=gong.mp3,1", "AT+FSWRITE=1," + std::to_string (data.size()), "AT+FSCLOSE=1",
        "AT+FSOPEN=gong.mp3,2", "AT+FSREAD=2", "AT+FSCLOSE=2",
        "AT+FSOPEN=empty.bin,1", "AT+FSWRITE=3,0", "AT+FSOPEN=empty.bin,2", "AT+FSREAD=4",
    };
    EXPECT_EQ (sim.commandLog(), expectedLog);
    // Handles 3 and 4 were left open on purpose of the count: both refer to empty.bin, one for
    // writing and one for reading, and each counts.
    EXPECT_EQ (sim.openFileCount(), 2);
}

TEST_F (SimulatorTest, LargeFilesMoveWholeWhenUnpaced)
{
    // 262,144 bytes, far more than a terminal's buffer holds, so both sides have to cope with
    // partial reads and writes.
    const std::string data = binaryTestData (256 * 1024, 7);
    auto& sim = start (optionsFor (0));
    LinePort port (sim.linkPath());
    ASSERT_TRUE (port.isOpen());

    EXPECT_EQ (exchange (port, "AT+FSOPEN=big.bin,1\r\n", openAnswer (1)), openAnswer (1));
    const std::string writeAnswer = "\r\nCONNECT\r\n" + ok;
    EXPECT_EQ (exchange (port, "AT+FSWRITE=1," + std::to_string (data.size()) + "\r\n", "\r\nCONNECT\r\n"),
               "\r\nCONNECT\r\n");
    EXPECT_EQ (exchange (port, data, ok), ok);
    // Compared inside EXPECT_TRUE so that a mismatch does not print a quarter of a megabyte twice.
    // For the read below, the size is compared on its own first, which tells a short answer from a
    // wrong one.
    EXPECT_TRUE (fileContents (files / "big.bin") == data);

    EXPECT_EQ (exchange (port, "AT+FSOPEN=big.bin,2\r\n", openAnswer (2)), openAnswer (2));
    const auto answer = exchange (port, "AT+FSREAD=2\r\n", readAnswer (data));
    EXPECT_EQ (answer.size(), readAnswer (data).size());
    EXPECT_TRUE (answer == readAnswer (data));
}

TEST_F (SimulatorTest, FileNamesCannotLeaveTheDirectory)
{
    // Lies in the parent of the served directory, so "../outside.txt" names a file that really
    // exists. A refusal in mode 2 is then due to the name and not to a missing file.
    writeFileContents (root / "outside.txt", "secret");
    auto& sim = start (optionsFor());
    LinePort port (sim.linkPath());
    ASSERT_TRUE (port.isOpen());

    // The empty name is sent as "AT+FSOPEN=,1". The rule is stricter than staying inside the
    // directory: "a..b" would stay there, yet it is refused as well.
    const std::vector<std::string> names = {
        "../outside.txt", "../escape.txt", "sub/x.txt", "/tmp/x.txt", "..", ".", "", "a..b",
    };
    // Mode 1 would create or empty a file, mode 2 would read one. The checks after the loop look
    // for traces of a mode 1 open that answered ERROR but had already touched the disk.
    for (const auto& name : names)
        for (const char* mode : { "1", "2" })
            EXPECT_EQ (exchange (port, "AT+FSOPEN=" + name + "," + mode + "\r\n", error), error)
                << name << " mode " << mode;

    EXPECT_EQ (fileContents (root / "outside.txt"), "secret");
    EXPECT_FALSE (fs::exists (root / "escape.txt"));
    EXPECT_TRUE (fs::is_empty (files));
    EXPECT_EQ (sim.openFileCount(), 0);
}

TEST_F (SimulatorTest, WriteDataThatStopsComingIsAnErrorAndCommandsFollow)
{
    auto options = optionsFor();
    // Short, so the test does not wait long: four of the ten announced bytes arrive, and ERROR
    // follows once nothing more has come for 300 ms.
    options.dataTimeoutMs = 300;
    auto& sim = start (options);
    LinePort port (sim.linkPath());
    ASSERT_TRUE (port.isOpen());

    EXPECT_EQ (exchange (port, "AT+FSOPEN=cut.bin,1\r\n", openAnswer (1)), openAnswer (1));
    const std::string answer = "\r\nCONNECT\r\n" + error;
    EXPECT_EQ (exchange (port, "AT+FSWRITE=1,10\r\nabcd", answer), answer);
    EXPECT_EQ (exchange (port, "AT\r\n", ok), ok);

    // The open had emptied the file, and the four bytes that did arrive were dropped, not stored
    // as a part. The log below shows that they were not read as a command either.
    EXPECT_EQ (fileContents (files / "cut.bin"), "");
    EXPECT_EQ (sim.commandLog(), (std::vector<std::string> { "AT+FSOPEN=cut.bin,1", "AT+FSWRITE=1,10", "AT" }));
}

//==============================================================================
struct FaultCase
{
    Fault fault;
    std::vector<Step> steps;
    std::vector<std::string> log;              // checked when not empty
    std::optional<std::string> listAfter;      // list.txt afterwards, when checked
};

// Each case lists the exact bytes the fault puts on the line and what it does to list.txt. Cases
// that open for writing tell by the file whether the open really happened: after writeError it is
// empty, after handleZero and hugeHandle it still holds the list, so those two answer without
// opening.
TEST_F (SimulatorTest, EachFaultChangesTheBytesOnTheLine)
{
    const std::string list = "0123456789";
    const std::string noise = "\r\nRING\r\n\r\n+CREG: 1\r\n";
    const std::string openRead = "AT+FSOPEN=list.txt,2\r\n";
    const std::string openWrite = "AT+FSOPEN=list.txt,1\r\n";

    // 2147483648 is one more than a signed 32-bit integer holds. shortData announces 10 bytes and
    // sends 5, so a reader going by the count takes "\r\nOK\r" as data too. In noConnectOnWrite
    // the 4 bytes "AT\r\n" are read as a command and get an OK of their own; under echo the same 4
    // bytes are stored as data.
    const std::vector<FaultCase> cases = {
        { Fault::silent, { { openRead, "" }, { "AT\r\n", "" } }, { "AT+FSOPEN=list.txt,2", "AT" }, list },
        { Fault::openError, { { openRead, error }, { openWrite, error } }, {}, list },
        { Fault::readError, { { openRead, openAnswer (1) }, { "AT+FSREAD=1\r\n", error } }, {}, list },
        { Fault::writeError, { { openWrite, openAnswer (1) }, { "AT+FSWRITE=1,3\r\n", error } }, {}, "" },
        { Fault::handleZero, { { openWrite, "\r\n+FSOPEN: 0\r\n" + ok } }, {}, list },
        { Fault::hugeHandle, { { openWrite, "\r\n+FSOPEN: 2147483648\r\n" + ok } }, {}, list },
        { Fault::hugeCount,
          { { openRead, openAnswer (1) }, { "AT+FSREAD=1\r\n", "\r\nCONNECT 2147483648\r\n" } }, {}, list },
        { Fault::shortData,
          { { openRead, openAnswer (1) }, { "AT+FSREAD=1\r\n", "\r\nCONNECT 10\r\n01234" + ok } }, {}, list },
        { Fault::noConnectOnWrite,
          { { openWrite, openAnswer (1) }, { "AT+FSWRITE=1,4\r\nAT\r\n", ok + ok } },
          { "AT+FSOPEN=list.txt,1", "AT+FSWRITE=1,4", "AT" },
          "" },
        { Fault::errorAfterData,
          { { openWrite, openAnswer (1) }, { "AT+FSWRITE=1,3\r\nxyz", "\r\nCONNECT\r\n" + error } },
          { "AT+FSOPEN=list.txt,1", "AT+FSWRITE=1,3" },
          "" },
        { Fault::noiseLines,
          { { "AT\r\n", noise + ok }, { openRead, noise + openAnswer (1) },
            { "AT+FSREAD=1\r\n", noise + readAnswer (list) } },
          {},
          list },
        { Fault::noFinalOk,
          { { openRead, openAnswer (1) }, { "AT+FSREAD=1\r\n", "\r\nCONNECT 10\r\n" + list }, { "AT+FSCLOSE=1\r\n", ok } },
          {},
          list },
        { Fault::identityError,
          { { "AT+GMI\r\n", error }, { "AT+GMM\r\n", error }, { "AT+GMR\r\n", error }, { "AT+GSN\r\n", error },
            { "AT\r\n", ok } },
          {},
          list },
        { Fault::connectWithoutCount,
          { { openRead, openAnswer (1) }, { "AT+FSREAD=1\r\n", "\r\nCONNECT\r\n" + list + ok }, { "AT+FSCLOSE=1\r\n", ok } },
          {},
          list },
        // Every line taken as a command comes back as it came, an empty one and
        // one ended by LF alone too; the data after CONNECT does not.
        { Fault::echo,
          { { "AT\r\n", "AT\r\n" + ok },
            { "\r\n", "\r\n" },
            { openWrite, openWrite + openAnswer (1) },
            { "AT+FSWRITE=1,4\r\nAT\r\n", "AT+FSWRITE=1,4\r\n\r\nCONNECT\r\n" + ok },
            { "AT+FSCLOSE=1\n", "AT+FSCLOSE=1\n" + ok },
            { "AT+CGMI\r\n", "AT+CGMI\r\n" + error } },
          { "AT", "AT+FSOPEN=list.txt,1", "AT+FSWRITE=1,4", "AT+FSCLOSE=1", "AT+CGMI" },
          "AT\r\n" },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (sim::faultName (testCase.fault));
        // Must come before start, which would otherwise build the new simulator while the old one
        // still holds the link.
        simulator.reset();
        // Written again for each case, because the cases that open for writing leave the file
        // emptied or changed.
        writeFileContents (files / "list.txt", list);
        auto& sim = start (optionsFor());
        sim.setFault (testCase.fault);   // switched at run time
        EXPECT_EQ (sim.fault(), testCase.fault);

        LinePort port (sim.linkPath());
        ASSERT_TRUE (port.isOpen());
        for (const auto& step : testCase.steps)
        {
            ASSERT_TRUE (port.send (step.sent));
            // Asking receive for zero bytes would prove nothing, so silence is checked by
            // listening for 300 ms.
            if (step.expected.empty())
            {
                EXPECT_EQ (port.receiveUntilQuiet (300ms), "") << "after " << step.sent;
            }
            else
            {
                EXPECT_EQ (port.receive (step.expected.size()), step.expected) << "after " << step.sent;
            }
        }
        // Shows that the fault stops where the table says. After hugeCount, for example, neither
        // data nor OK may follow the CONNECT line.
        EXPECT_EQ (port.receiveUntilQuiet (150ms), "") << "more bytes than expected";

        if (! testCase.log.empty())
        {
            EXPECT_EQ (sim.commandLog(), testCase.log);
        }
        if (testCase.listAfter)
        {
            EXPECT_EQ (fileContents (files / "list.txt"), *testCase.listAfter);
        }
    }
}

// The same unit is asked in both forms: plain gives "\r\n2.7\r\n", named gives "\r\n+GMR:
// 2.7\r\n", each followed by OK. The empty model gives a bare ERROR in both, with no information
// line before it.
TEST_F (SimulatorTest, IdentityAnswersAreSetPerInstanceNamedOrPlainAndEmptyIsAnError)
{
    struct IdentityCase
    {
        const char* name;
        bool named;
        std::vector<Step> steps;
    };

    const std::vector<IdentityCase> cases = {
        { "plain", false,
          { { "AT+GMI\r\n", "\r\nAcme Door\r\n" + ok }, { "AT+GMM\r\n", error },
            { "AT+GMR\r\n", "\r\n2.7\r\n" + ok }, { "AT+GSN\r\n", "\r\nX-99\r\n" + ok } } },
        { "named", true,
          { { "AT+GMI\r\n", "\r\n+GMI: Acme Door\r\n" + ok }, { "AT+GMM\r\n", error },
            { "AT+GMR\r\n", "\r\n+GMR: 2.7\r\n" + ok }, { "AT+GSN\r\n", "\r\n+GSN: X-99\r\n" + ok } } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        simulator.reset();
        auto options = optionsFor();
        options.maker = "Acme Door";
        options.model = "";   // a unit that does not know AT+GMM
        options.firmware = "2.7";
        options.serialNumber = "X-99";
        options.identityNamed = testCase.named;
        auto& sim = start (options);

        LinePort port (sim.linkPath());
        ASSERT_TRUE (port.isOpen());
        for (const auto& step : testCase.steps)
        {
            EXPECT_EQ (exchange (port, step.sent, step.expected), step.expected) << "after " << step.sent;
        }
        EXPECT_EQ (port.receiveUntilQuiet (150ms), "") << "more bytes than expected";
        // The refused AT+GMM is logged like the answered ones.
        EXPECT_EQ (sim.commandLog(), (std::vector<std::string> { "AT+GMI", "AT+GMM", "AT+GMR", "AT+GSN" }));
    }
}

/** One command whose answer comes in two parts: `atOnce` right away, then
    `afterDelay` no earlier than `delay` after the command was sent, with
    nothing in between. */
struct TimedStep
{
    std::string sent;
    std::string atOnce;
    std::string afterDelay;
};

// Checks both sides of the delay: the first part must come before it has passed, the rest not
// until it has. An empty atOnce or afterDelay leaves out that part's check. A failed ASSERT_TRUE
// leaves only this function, so the caller's loop goes on with the next step.
void expectTimedStep (LinePort& port, const TimedStep& step, std::chrono::milliseconds delay)
{
    SCOPED_TRACE ("after " + step.sent);
    // Taken before the send, so the time measured includes the whole delay of the simulator. Taken
    // afterwards, it could come out too short and fail a correct answer.
    const auto sentAt = Clock::now();
    ASSERT_TRUE (port.send (step.sent));

    EXPECT_EQ (port.receive (step.atOnce.size()), step.atOnce);
    if (! step.atOnce.empty())
    {
        // With an empty atOnce the receive above asks for nothing, so there is no arrival to time.
        EXPECT_LT (Clock::now() - sentAt, delay) << "the first part waited for the delay";
    }
    if (step.afterDelay.empty())
        return;

    // (When this thread itself runs late, the window is shorter; never wrong.)
    const auto quietUntil = sentAt + delay - 100ms;
    // Asks for a single byte and expects none before the window closes. With a delay of 1000 ms
    // the window ends 900 ms after the send; if the first part took 30 ms, about 870 ms are left.
    // The 100 ms held back keep the rest from falling into the window.
    EXPECT_EQ (port.receive (1, std::chrono::duration_cast<std::chrono::milliseconds> (quietUntil - Clock::now())), "")
        << "the rest came before the delay";
    EXPECT_EQ (port.receive (step.afterDelay.size()), step.afterDelay);
    // The lower bound closes the gap of 100 ms that the quiet window leaves open. There is no
    // upper bound, so a slow machine does not fail here.
    EXPECT_GE (Clock::now() - sentAt, delay) << "the rest came before the delay";
}

TEST_F (SimulatorTest, LateFaultsHoldBackTheirPartOfTheAnswerForTheSetDelay)
{
    const std::string list = "0123456789";
    const std::string openRead = "AT+FSOPEN=list.txt,2\r\n";
    const auto delay = 1000ms;

    struct Case
    {
        Fault fault;
        std::vector<TimedStep> steps;
    };
    // Each fault holds back another part: lateAnswers the whole answer, errors included;
    // lateOpenResult only the OK behind the +FSOPEN line; lateConnect everything from CONNECT on;
    // errorAfterReadData the ERROR that stands in place of OK. The other steps show that refusals
    // and other commands stay prompt. Every handle opened is closed again, which the open file
    // count relies on.
    const std::vector<Case> cases = {
        { Fault::lateAnswers, { { "AT\r\n", "", ok }, { "AT+FSCLOSE=1\r\n", "", error } } },
        { Fault::lateOpenResult,
          { { openRead, "\r\n+FSOPEN: 1\r\n", ok },
            { "AT+FSOPEN=missing.txt,2\r\n", error, "" },
            { "AT+FSREAD=1\r\n", readAnswer (list), "" },
            { "AT+FSCLOSE=1\r\n", ok, "" } } },
        { Fault::lateConnect,
          { { "AT+FSREAD=1\r\n", error, "" },   // nothing to read: no CONNECT to hold back
            { openRead, openAnswer (1), "" },
            { "AT+FSREAD=1\r\n", "", readAnswer (list) },
            { "AT+FSCLOSE=1\r\n", ok, "" } } },
        { Fault::errorAfterReadData,
          { { "AT+FSREAD=1\r\n", error, "" },   // nothing to read: the refusal as ever
            { openRead, openAnswer (1), "" },
            { "AT+FSREAD=1\r\n", "\r\nCONNECT 10\r\n" + list, error },
            { "AT+FSCLOSE=1\r\n", ok, "" } } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (sim::faultName (testCase.fault));
        simulator.reset();
        writeFileContents (files / "list.txt", list);
        auto options = optionsFor();
        options.lateAnswerMs = 50;   // replaced at run time: only the new delay holds the answers back
        auto& sim = start (options);
        EXPECT_EQ (sim.answerDelayMs(), 50u);
        // Set from 50 to 1000 ms on the running simulator. Had the 50 ms stayed in force, the
        // held-back part would arrive inside the quiet window of expectTimedStep.
        sim.setAnswerDelayMs (static_cast<uint32_t> (delay.count()));
        EXPECT_EQ (sim.answerDelayMs(), static_cast<uint32_t> (delay.count()));
        sim.setFault (testCase.fault);

        LinePort port (sim.linkPath());
        ASSERT_TRUE (port.isOpen());
        for (const auto& step : testCase.steps)
            expectTimedStep (port, step, delay);
        EXPECT_EQ (port.receiveUntilQuiet (150ms), "") << "more bytes than expected";
        EXPECT_EQ (sim.openFileCount(), 0);
    }
}

// The stray line belongs to the command line, not to the result: a write gets one ahead of CONNECT
// and none before the OK or ERROR that follows the data.
TEST_F (SimulatorTest, StrayLineComesBeforeTheAnswerToEveryCommandLineButNotAfterWriteData)
{
    const std::string list = "0123456789";
    const std::string connect = "\r\nCONNECT\r\n";

    struct Case
    {
        const char* what;
        std::optional<std::string> setTo;   // nothing: the line it starts with
        std::string stray;
    };
    // The line it starts with is itself "\r\nOK\r\n", so a plain AT is answered by two identical
    // results and only the count of bytes tells them apart.
    const Case cases[] = {
        { "the line it starts with", std::nullopt, ok },
        { "a line set at run time", std::string ("\r\n+CREG: 0\r\n"), "\r\n+CREG: 0\r\n" },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.what);
        simulator.reset();
        writeFileContents (files / "list.txt", list);
        auto options = optionsFor();
        options.dataTimeoutMs = 300;
        // Given in the options here, where EachFaultChangesTheBytesOnTheLine sets its faults on
        // the running simulator.
        options.fault = Fault::strayLine;
        auto& sim = start (options);
        if (testCase.setTo)
            sim.setStrayLine (*testCase.setTo);

        LinePort port (sim.linkPath());
        ASSERT_TRUE (port.isOpen());
        const auto& s = testCase.stray;
        // The 6 bytes written to handle 2 are "\r\nOK\r\n", exactly the announced count. The next
        // write announces 10 and sends 3, so its ERROR comes after the 300 ms time-out. Handle 9
        // was not opened, so that write is refused without CONNECT.
        const std::vector<Step> steps = {
            { "AT\r\n", s + ok },
            { "AT+FSOPEN=list.txt,2\r\n", s + openAnswer (1) },
            { "AT+FSREAD=1\r\n", s + readAnswer (list) },
            { "AT+FSCLOSE=1\r\n", s + ok },
            { "AT+FSOPEN=list.txt,1\r\n", s + openAnswer (2) },
            { "AT+FSWRITE=2,6\r\n" + ok, s + connect + ok },          // the data looks like a result
            { "AT+FSWRITE=2,10\r\nabc", s + connect + error },       // the data stops coming
            { "AT+FSWRITE=9,1\r\n", s + error },
            { "AT+FSCLOSE=2\r\n", s + ok },
            { "AT+CGMI\r\n", s + error },
        };
        for (const auto& step : steps)
            EXPECT_EQ (exchange (port, step.sent, step.expected), step.expected) << "after " << step.sent;
        EXPECT_EQ (port.receiveUntilQuiet (150ms), "") << "more bytes than expected";
        // Still the 6 bytes of the first write: the second one, given up after "abc", left the
        // stored content alone.
        EXPECT_EQ (fileContents (files / "list.txt"), ok);
    }
}

// Three moments are tried: before a command, in the middle of a read's answer, and while a late OK
// is pending. Only in the second is an answer under way, so only there do the bytes have to wait.
TEST_F (SimulatorTest, UnsolicitedBytesGoOutBetweenAnswersNeverInsideOne)
{
    const std::string content = binaryTestData (4000, 3);   // about a third of a second on the line
    writeFileContents (files / "gong.mp3", content);
    auto& sim = start (optionsFor (11520));
    LinePort port (sim.linkPath());
    ASSERT_TRUE (port.isOpen());

    // A leftover line waits on the line ahead of the next command's answer.
    sim.sendUnsolicited (ok);
    EXPECT_EQ (exchange (port, "AT+FSOPEN=gong.mp3,2\r\n", ok + openAnswer (1)), ok + openAnswer (1));

    // Sent while a read's answer is going out: it follows the whole answer.
    const std::string ring = "\r\nRING\r\n";
    const auto answer = readAnswer (content);
    ASSERT_TRUE (port.send ("AT+FSREAD=1\r\n"));
    // The 16 bytes are exactly "\r\nCONNECT 4000\r\n". Once they are here the answer has begun,
    // and at this rate the 4000 bytes of data still need about 0.35 s, which leaves time to call
    // sendUnsolicited in the middle.
    const auto start = port.receive (16);
    ASSERT_EQ (start, answer.substr (0, 16));
    sim.sendUnsolicited (ring);
    // Read as one piece, the rest of the answer and then the ring, so a ring put anywhere inside
    // the data fails the comparison.
    EXPECT_TRUE (port.receive (answer.size() - 16 + ring.size()) == answer.substr (16) + ring);

    // Sent while a late open waits for its OK: the line is idle, so it goes out then.
    sim.setAnswerDelayMs (60000);
    // With the delay at 60 s the OK does not come while the test runs. What arrives after the
    // +FSOPEN line can therefore only be the ring.
    sim.setFault (Fault::lateOpenResult);
    EXPECT_EQ (exchange (port, "AT+FSOPEN=gong.mp3,2\r\n", "\r\n+FSOPEN: 2\r\n"), "\r\n+FSOPEN: 2\r\n");
    sim.sendUnsolicited (ring);
    EXPECT_EQ (port.receive (ring.size()), ring);
    // Bytes sent by the device itself are not commands and leave no entry.
    EXPECT_EQ (sim.commandLog(), (std::vector<std::string> { "AT+FSOPEN=gong.mp3,2", "AT+FSREAD=1", "AT+FSOPEN=gong.mp3,2" }));
}

TEST_F (SimulatorTest, UnsolicitedBytesGoAtTheLineRate)
{
    const std::string bytes = binaryTestData (5760, 5);   // half a second at 11,520 bytes a second
    auto& sim = start (optionsFor (11520));
    LinePort port (sim.linkPath());
    ASSERT_TRUE (port.isOpen());

    // Taken before the bytes are handed over, so the first step is inside the measured time. 5760
    // bytes are 32 steps of 180; 31 waits of 1/64 s make about 484 ms, and the limit of 450 ms
    // leaves some room below that.
    const auto before = Clock::now();
    sim.sendUnsolicited (bytes);
    EXPECT_TRUE (port.receive (bytes.size()) == bytes);
    // The first step of 180 bytes goes at once, each later one 1/64 s after the one before.
    EXPECT_GE (Clock::now() - before, 450ms);
    EXPECT_TRUE (sim.commandLog().empty());
}

// Three connections in turn, each in its own block so that its port is closed before the simulator
// reconnects. The fault set during the first outlasts the reconnect and also cuts the write in the
// second.
TEST_F (SimulatorTest, LineDropsMidTransferAndComesBackOnReconnect)
{
    const std::string data = binaryTestData (64 * 1024, 11);
    writeFileContents (files / "gong.mp3", data);
    auto& sim = start (optionsFor (0));
    const std::string link = sim.linkPath();

    // A read: the line goes away inside the data.
    {
        LinePort port (link);
        ASSERT_TRUE (port.isOpen());
        EXPECT_EQ (exchange (port, "AT+FSOPEN=gong.mp3,2\r\n", openAnswer (1)), openAnswer (1));
        // Set only after the open has been answered, so the read is the transfer that meets it.
        sim.setFault (Fault::dropMidTransfer);
        const auto full = readAnswer (data);
        // Asks for the whole answer and gets less because the line hangs up. How much gets through
        // is left open; the checks below only want it to be shorter than the full answer and a
        // true beginning of it.
        const auto got = exchange (port, "AT+FSREAD=1\r\n", full);
        EXPECT_TRUE (port.hungUp());
        EXPECT_LT (got.size(), full.size());
        EXPECT_EQ (got, full.substr (0, got.size()));
        EXPECT_TRUE (sim.lineDropped());
    }

    sim.reconnect();
    EXPECT_FALSE (sim.lineDropped());
    EXPECT_EQ (sim.linkPath(), link);
    // Clients keep using the same link path, so after a reconnect the link has to lead to the
    // terminal the simulator serves now.
    EXPECT_EQ (fs::read_symlink (link).string(), sim.slavePath());

    // A write: the line goes away inside the data; the file keeps what the open left.
    {
        LinePort port (link);
        ASSERT_TRUE (port.isOpen());
        // Handle 1 again although the first connection had used it: the count starts afresh after
        // a reconnect. The open also empties the file, which the checks further down build on.
        EXPECT_EQ (exchange (port, "AT+FSOPEN=gong.mp3,1\r\n", openAnswer (1)), openAnswer (1));
        EXPECT_EQ (exchange (port, "AT+FSWRITE=1," + std::to_string (data.size()) + "\r\n", "\r\nCONNECT\r\n"),
                   "\r\nCONNECT\r\n");
        port.send (data);   // fails part of the way, when the line goes
        // Neither OK nor ERROR may come for a write whose line went away.
        EXPECT_EQ (port.receiveUntilQuiet (2000ms), "");
        EXPECT_TRUE (port.hungUp());
        EXPECT_TRUE (sim.lineDropped());
        EXPECT_EQ (fileContents (files / "gong.mp3"), "");
    }

    sim.reconnect();
    // Without this the read below would be cut as well, since reconnect leaves the fault set.
    sim.setFault (Fault::none);
    {
        LinePort port (link);
        ASSERT_TRUE (port.isOpen());
        EXPECT_EQ (exchange (port, "AT\r\n", ok), ok);
        EXPECT_EQ (exchange (port, "AT+FSOPEN=gong.mp3,2\r\n", openAnswer (1)), openAnswer (1));
        // Reads the file emptied by the cut write, so the answer announces 0 bytes.
        EXPECT_EQ (exchange (port, "AT+FSREAD=1\r\n", readAnswer ("")), readAnswer (""));
        EXPECT_FALSE (port.hungUp());
    }
}

TEST_F (SimulatorTest, PortIsARawPseudoTerminalBehindTheDefaultLinkThatThePortListFinds)
{
    // The default folder as users have it: without the tests' switch.
    const ScopedEnvironment unswitched (serial::portsOnlyUnderVariable, std::nullopt);
    // Removes the variable for this test, which brings out the fallback under /tmp with the user's
    // id in its name. Only the name is checked there; the simulator starts after the variable
    // points into the scratch directory.
    const ScopedEnvironment runtimeDir ("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ (sim::virtualPortDirectory(), "/tmp/vx40-ports-" + std::to_string (::getuid()));

    runtimeDir.set ((root / "run").string());
    const auto expectedLink = root / "run" / "vx40-ports" / "VX40_AT_PORT";
    {
        auto options = optionsFor();
        // An empty link path makes the simulator choose the default directory and link name.
        options.linkPath.clear();
        // A local simulator rather than the fixture's, so that it ends with this block and the
        // check after it can look for the link.
        DeviceSimulator sim (options);
        EXPECT_EQ (sim.linkPath(), expectedLink.string());
        EXPECT_TRUE (fs::is_symlink (expectedLink));
        EXPECT_EQ (fs::read_symlink (expectedLink).string(), sim.slavePath());
        // rfind with position 0 can match only at the start, so this asks whether the path begins
        // with /dev/pts/.
        EXPECT_EQ (sim.slavePath().rfind ("/dev/pts/", 0), 0u) << sim.slavePath();

        // The configurator's port list offers it under the link's name (the
        // list kept to that folder: no port of the machine is looked at).
        const auto ports = portsListedIn (serial::virtualPortDirectory());
        // The shown name comes from the link's: "VX40_AT_PORT" with blanks for underscores and
        // "(virtual)" behind it.
        const auto listed = ports.find (L"VX40 AT PORT (virtual)");
        ASSERT_NE (listed, ports.end());
        EXPECT_EQ (listed->second, expectedLink.wstring());

        LinePort port (sim.linkPath(), false);   // as it is, before anyone configures it
        ASSERT_TRUE (port.isOpen());
        EXPECT_TRUE (::isatty (port.descriptor()));
        termios settings {};
        ASSERT_EQ (::tcgetattr (port.descriptor(), &settings), 0);
        // With ECHO the simulator's own answers would come back to it as input, ICANON would hold
        // bytes until a line end, and ISIG would turn some byte values into signals. ICRNL, IXON
        // and OPOST below would alter or swallow bytes. File data holds every byte value, so all
        // of them have to be off.
        EXPECT_EQ (settings.c_lflag & (ECHO | ICANON | ISIG), 0u);
        EXPECT_EQ (settings.c_iflag & (ICRNL | IXON), 0u);
        EXPECT_EQ (settings.c_oflag & OPOST, 0u);
        EXPECT_EQ (exchange (port, "AT\r\n", ok), ok);
    }
    // symlink_status looks at the link itself. Plain exists follows it and would report a leftover
    // link as gone, since its terminal no longer exists.
    EXPECT_FALSE (fs::exists (fs::symlink_status (expectedLink)));
}

TEST_F (SimulatorTest, TheTestsSwitchNamesTheDefaultPortDirectoryAndAnEmptyOneIsRefused)
{
    // The switch (VX40_PORTS_ONLY_UNDER) is where the default link goes ...
    const auto own = root / "own-ports";
    const ScopedEnvironment switched (serial::portsOnlyUnderVariable, own.string());
    auto options = optionsFor();
    options.linkPath.clear();
    {
        DeviceSimulator sim (options);
        // The link lies directly in the named folder, without the "vx40-ports" level that is added
        // under XDG_RUNTIME_DIR.
        EXPECT_EQ (sim.linkPath(), (own / "VX40_AT_PORT").string());
        EXPECT_EQ (portsListedIn (own.string()).count (L"VX40 AT PORT (virtual)"), 1u);
    }

    // ... and set but empty it names none: refused, never "/VX40_AT_PORT" with
    // the root made private.
    struct stat rootBefore {};
    // The mode of the root directory is recorded before the attempt, since a simulator run as root
    // could really change it.
    ASSERT_EQ (::stat ("/", &rootBefore), 0);
    switched.set (std::string());
    EXPECT_THROW (DeviceSimulator sim (options), std::runtime_error);
    struct stat rootAfter {};
    ASSERT_EQ (::stat ("/", &rootAfter), 0);
    EXPECT_EQ (rootAfter.st_mode, rootBefore.st_mode);
    EXPECT_FALSE (fs::exists (fs::symlink_status ("/VX40_AT_PORT")));

    // Should it ever fail, the machine is put back as it was.
    if (rootAfter.st_mode != rootBefore.st_mode)
        ::chmod ("/", rootBefore.st_mode & 07777);
}

// Each case prepares what the simulator finds at the default place. Where the directory is to be
// used, it must end as a real directory with mode 0700 and hold the link; where it is refused, the
// message must name the path and the reason, and what was found must be unchanged.
TEST_F (SimulatorTest, DefaultPortDirectoryIsMadePrivateAndOneOfAnotherUserIsRefused)
{
    // The directory may be /tmp/vx40-ports-<uid>, which another user can make
    // first. Root hands a directory to uid 65534 to stand for them.
    constexpr uid_t otherUser = 65534;
    const ScopedEnvironment unswitched (serial::portsOnlyUnderVariable, std::nullopt);
    const ScopedEnvironment runtimeDir ("XDG_RUNTIME_DIR", std::nullopt);

    struct Case
    {
        const char* what;
        // Puts the starting state in place. It gets the path of the port directory, whose parent
        // may not exist yet, so each function that builds something creates the parents too.
        std::function<void (const fs::path& portDir)> build;
        bool used;
        const char* reason;   // in the refusal message
        bool needsRoot = false;
    };
    const std::vector<Case> cases = {
        { "not there yet: made", [] (const fs::path&) {}, true, "" },
        { "ours but open to all: tightened",
          [] (const fs::path& dir) {
              fs::create_directories (dir);
              fs::permissions (dir, fs::perms::all, fs::perm_options::replace);
          },
          true, "" },
        { "another user's",
          [] (const fs::path& dir) {
              fs::create_directories (dir);
              fs::permissions (dir, fs::perms::owner_all, fs::perm_options::replace);
              // lchown changes the entry itself and does not follow a link. Handing a directory to
              // another user takes root, which is why this case is marked needsRoot.
              if (::lchown (dir.c_str(), otherUser, otherUser) != 0)
                  throw std::runtime_error ("lchown failed");
          },
          false, "another user", true },
        { "a symlink to a directory of ours",
          [] (const fs::path& dir) {
              // The target is ours and already private, so the symlink alone is the ground for
              // refusing it.
              const auto real = dir.parent_path() / "elsewhere";
              fs::create_directories (real);
              fs::permissions (real, fs::perms::owner_all, fs::perm_options::replace);
              fs::create_directory_symlink (real, dir);
          },
          false, "symlink" },
        { "a file", [] (const fs::path& dir) { fs::create_directories (dir.parent_path()); writeFileContents (dir, ""); }, false,
          "not a directory" },
    };

    bool skipped = false;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& testCase = cases[i];
        SCOPED_TRACE (testCase.what);
        if (testCase.needsRoot && ::geteuid() != 0)
        {
            skipped = true;
            continue;
        }

        // A directory of its own for each case, "run0", "run1" and so on, so nothing one case
        // leaves behind is found by the next.
        const auto run = root / ("run" + std::to_string (i));
        runtimeDir.set (run.string());
        const auto portDir = run / "vx40-ports";
        testCase.build (portDir);
        // Taken without following links, so for the symlink case the link itself is compared
        // afterwards and not its target.
        const auto before = fs::symlink_status (portDir);

        auto options = optionsFor();
        options.linkPath.clear();
        if (testCase.used)
        {
            DeviceSimulator sim (options);
            EXPECT_EQ (sim.linkPath(), (portDir / "VX40_AT_PORT").string());
            EXPECT_TRUE (fs::is_directory (fs::symlink_status (portDir)));
            // The directory that was open to all must have been tightened, and a new one made
            // private whatever the umask is.
            EXPECT_EQ (fs::status (portDir).permissions() & fs::perms::mask, fs::perms::owner_all);
            const auto ports = portsListedIn (serial::virtualPortDirectory());
            EXPECT_EQ (ports.count (L"VX40 AT PORT (virtual)"), 1u);
            continue;
        }

        try
        {
            DeviceSimulator sim (options);
            // Reached only if the constructor did not throw, which makes serving from such a place
            // a failure.
            ADD_FAILURE() << "served on " << sim.linkPath();
        }
        catch (const std::runtime_error& e)
        {
            const std::string message = e.what();
            EXPECT_NE (message.find (portDir.string()), std::string::npos) << message;
            EXPECT_NE (message.find (testCase.reason), std::string::npos) << message;
        }
        // Left as it was: nothing put in it, nothing changed.
        EXPECT_FALSE (fs::exists (fs::symlink_status (portDir / "VX40_AT_PORT")));
        const auto after = fs::symlink_status (portDir);
        EXPECT_EQ (after.type(), before.type());
        EXPECT_EQ (after.permissions(), before.permissions());
    }
    // Reported after the loop, so the cases that need no root have all run and been checked by
    // then.
    if (skipped)
        GTEST_SKIP() << "the other user's directory needs root, to hand it to uid 65534";
}

TEST (FaultNames, EveryFaultHasAUniqueNameThatLeadsBackToIt)
{
    std::set<std::string> names;
    for (const auto fault : sim::allFaults())
    {
        names.insert (sim::faultName (fault));
        EXPECT_EQ (sim::faultFromName (sim::faultName (fault)), fault) << sim::faultName (fault);
    }
    // A set drops duplicates, so two faults sharing a name would make it smaller than the list of
    // faults.
    EXPECT_EQ (names.size(), sim::allFaults().size());
    // Hyphens, underscores and letter case do not matter in these spellings. An unknown or empty
    // name gives nullopt instead of falling back to some fault.
    EXPECT_EQ (sim::faultFromName ("drop-mid-transfer"), Fault::dropMidTransfer);
    EXPECT_EQ (sim::faultFromName ("OPEN_ERROR"), Fault::openError);
    EXPECT_EQ (sim::faultFromName ("unplugged"), std::nullopt);
    EXPECT_EQ (sim::faultFromName (""), std::nullopt);
}

//==============================================================================
TEST_F (SimulatorTest, ProgramServesLogsAndCleansUpOnSigterm)
{
    const auto link = root / "port";
    const auto logFile = root / "commands.log";

    ChildSetup setup;
    setup.arguments = { "--dir", files.string(), "--link", link.string(), "--rate", "0", "--log", logFile.string() };
    ChildProcess program (VX40_SIM_PROGRAM, setup);
    const auto banner = program.firstOutputLine();   // the port is there once it has come
    // Only the beginning is compared: the text goes on with the terminal's path, which differs
    // from run to run.
    const std::string expectedStart = "vx40-sim: serving " + files.string() + " on " + link.string() + " (-> ";
    EXPECT_EQ (banner.rfind (expectedStart, 0), 0u) << banner;

    {
        LinePort port (link.string());
        ASSERT_TRUE (port.isOpen());
        // Two command lines in one send get their answers in the order sent. Mode 9 does not
        // exist, so the second is refused but still belongs in the log.
        EXPECT_EQ (exchange (port, "AT\r\nAT+FSOPEN=x,9\r\n", ok + error), ok + error);
    }

    EXPECT_EQ (program.stop().exitStatus, 0);
    EXPECT_FALSE (fs::exists (fs::symlink_status (link)));
    // Read after the program has ended, so everything it wrote is in the file. The log has one
    // command per line, ended by LF, without the CR LF of the line.
    EXPECT_EQ (fileContents (logFile), "AT\nAT+FSOPEN=x,9\n");
}

TEST_F (SimulatorTest, ProgramTakesTheDelayAndTheStrayLine)
{
    const auto link = root / "port";
    // For the cases with no afterDelay, `delay` is only the time within which the answer must
    // begin. The stray line is given as plain text, "+CREG: 0", and the program puts the line ends
    // around it.
    struct Case
    {
        std::vector<std::string> options;
        TimedStep step;
        std::chrono::milliseconds delay;
    };
    // The delays are longer than the one it starts with (1500 ms), so that
    // an option that is not taken shows.
    const Case cases[] = {
        { { "--fault", "lateOpenResult", "--late-ms", "1800" },
          { "AT+FSOPEN=new.txt,1\r\n", "\r\n+FSOPEN: 1\r\n", ok }, 1800ms },
        { { "--fault", "lateAnswers", "--delay-ms", "1800" }, { "AT\r\n", "", ok }, 1800ms },
        { { "--fault", "strayLine", "--stray-line", "+CREG: 0" }, { "AT\r\n", "\r\n+CREG: 0\r\n" + ok, "" }, 1000ms },
        { { "--fault", "strayLine" }, { "AT\r\n", ok + ok, "" }, 1000ms },
        { { "--fault", "echo" }, { "AT\r\n", "AT\r\n" + ok, "" }, 1000ms },
    };

    for (const auto& testCase : cases)
    {
        // Element 1 is the fault's name and the last element the value under test; for a case with
        // only a fault they are the same word.
        SCOPED_TRACE (testCase.options[1] + " " + testCase.options.back());
        auto arguments = testCase.options;
        arguments.insert (arguments.end(), { "--dir", files.string(), "--link", link.string(), "--rate", "0" });
        ChildSetup setup;
        setup.arguments = arguments;
        ChildProcess program (VX40_SIM_PROGRAM, setup);
        const auto banner = program.firstOutputLine();
        EXPECT_NE (banner.find (" with fault "), std::string::npos) << banner;

        LinePort port (link.string());
        ASSERT_TRUE (port.isOpen());
        expectTimedStep (port, testCase.step, testCase.delay);
        EXPECT_EQ (port.receiveUntilQuiet (150ms), "") << "more bytes than expected";
        EXPECT_EQ (program.stop().exitStatus, 0);
    }
}

TEST_F (SimulatorTest, ProgramTakesTheUnitsIdentity)
{
    const auto link = root / "port";
    ChildSetup setup;
    setup.arguments = { "--dir", files.string(), "--link", link.string(), "--rate", "0", "--maker", "Acme",
                        "--model", "", "--firmware", "3.1 beta", "--serial", "77", "--identity", "named" };
    ChildProcess program (VX40_SIM_PROGRAM, setup);
    // The line itself is not looked at, but waiting for it is needed: the port can be opened only
    // once it has come.
    program.firstOutputLine();

    {
        LinePort port (link.string());
        ASSERT_TRUE (port.isOpen());
        // Four commands go out together and the answers come back in the same order. The bare
        // ERROR in second place is AT+GMM, whose model was given as an empty argument; an empty
        // value is thus taken and differs from a missing one.
        const std::string expected = "\r\n+GMI: Acme\r\n" + ok + error + "\r\n+GMR: 3.1 beta\r\n" + ok + "\r\n+GSN: 77\r\n" + ok;
        EXPECT_EQ (exchange (port, "AT+GMI\r\nAT+GMM\r\nAT+GMR\r\nAT+GSN\r\n", expected), expected);
    }

    EXPECT_EQ (program.stop().exitStatus, 0);
}

TEST_F (SimulatorTest, ProgramRefusesBadSettings)
{
    // An unknown fault name, a negative and a non-numeric delay, an unknown identity form, and two
    // options without their value.
    const std::vector<std::vector<std::string>> settings = {
        { "--fault", "lateOpen" }, { "--late-ms", "-5" }, { "--delay-ms", "soon" }, { "--stray-line" },
        { "--identity", "loud" }, { "--maker" },
    };
    for (const auto& bad : settings)
    {
        SCOPED_TRACE (bad[0]);
        auto arguments = bad;
        // The good arguments go in front so that the bad ones stand last. Otherwise "--stray-line"
        // and "--maker" would take the next argument as their value and no longer be incomplete.
        arguments.insert (arguments.begin(), { "--dir", files.string(), "--link", (root / "port").string() });
        ChildSetup setup;
        setup.arguments = arguments;
        ChildProcess program (VX40_SIM_PROGRAM, setup);
        // An empty first line means the program ended without its banner; exit status 2 below then
        // tells a refusal of the settings from other ways of ending.
        EXPECT_EQ (program.firstOutputLine(), "") << "it served";
        EXPECT_EQ (program.wait().exitStatus, 2);
    }
}

} // namespace

} // namespace vx40::test
