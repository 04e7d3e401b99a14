// The serial port on Windows, against the simulated VX40 on COM5: both forms
// of the port's name, the line it leaves configured, the texts for a port
// that does not open, exclusive use, and bytes of every value both ways.
//
// The port's handle is its own; what it did to the line is read afterwards
// through a handle of the test's, with the plain Win32 calls, once the port
// has let go (share mode 0 allows no second handle meanwhile on Windows).
// The line settings stay with the device; the time-outs are per handle under
// Wine, so they are checked by what they do: a read of a silent line that
// returns at once, and writes that go out within their time.
//
// Long time-outs below only keep a silent device from hanging the suite.

#include "WineDetection.h"

#include "serial/SerialPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace vx40::test
{

using namespace vx40::test;
using namespace std::chrono_literals;

namespace
{

const std::string portMissing    = "[ERROR]:Specified port does not exist";
const std::string portOpenFailed = "[ERROR]:Error opening serial port";

std::unique_ptr<serial::SerialPort> openPort (const std::wstring& name)
{
    serial::OpenError error;
    auto port = serial::openSerialPort (name, error);
    EXPECT_NE (port, nullptr) << serial::describeOpenError (error) << " (GetLastError " << error.osCode << ")";
    return port;
}

/** Writes as the program does: a piece of n bytes gets n + 2 ms. */
bool send (serial::SerialPort& port, const std::string& bytes)
{
    return port.write (bytes.data(), bytes.size(), std::chrono::milliseconds (bytes.size() + 2));
}

/** What the device sends until `isComplete` says so, or until nothing more comes. */
template <typename Complete>
std::string collectUntil (serial::SerialPort& port, Complete isComplete)
{
    std::string answer;
    char buffer[4096];

    while (! isComplete (answer) && port.waitForBytes (1, 10s) == serial::WaitResult::dataReady)
    {
        std::size_t received = 0;
        if (! port.read (buffer, sizeof buffer, received))
            break;
        answer.append (buffer, received);
    }

    return answer;
}

std::string collectBytes (serial::SerialPort& port, std::size_t count)
{
    return collectUntil (port, [count] (const std::string& answer) { return answer.size() >= count; });
}

bool endsWith (const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare (text.size() - end.size(), end.size(), end) == 0;
}

/** A command line and the device's whole answer up to its final result. */
std::string command (serial::SerialPort& port, const std::string& line)
{
    EXPECT_TRUE (send (port, line + "\r\n"));
    return collectUntil (port, [] (const std::string& answer)
    {
        return endsWith (answer, "\r\nOK\r\n") || endsWith (answer, "\r\nERROR\r\n");
    });
}

/** The handle from "\r\n+FSOPEN: <h>\r\n\r\nOK\r\n", or -1. */
int openDeviceFile (serial::SerialPort& port, const std::string& name, int mode)
{
    const auto answer = command (port, "AT+FSOPEN=" + name + "," + std::to_string (mode));
    const std::string tag = "+FSOPEN: ";
    const auto at = answer.find (tag);
    return at == std::string::npos || ! endsWith (answer, "\r\nOK\r\n") ? -1 : std::atoi (answer.c_str() + at + tag.size());
}

class WindowsSerialPort : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (resetPort (simulatorPort())) << "the simulator's port does not open";
    }

    void TearDown() override
    {
        resetPort (simulatorPort());
    }
};

//==============================================================================
TEST_F (WindowsSerialPort, OpensBothNameFormsAndLeavesTheLinkConfigured)
{
    for (const auto& name : { simulatorPort(), L"\\\\.\\" + simulatorPort() })
    {
        SCOPED_TRACE (std::string (name.begin(), name.end()));

        DCB before {};
        ASSERT_TRUE (unsettlePort (name, before));
        ASSERT_EQ (before.BaudRate, 9600u);
        ASSERT_EQ (before.StopBits, TWOSTOPBITS);

        {
            auto port = openPort (name);
            ASSERT_NE (port, nullptr);

            // Nothing has arrived: the read comes back empty instead of
            // waiting (with any read total time-out it would block here).
            char buffer[16];
            std::size_t received = 99;
            EXPECT_TRUE (port->read (buffer, sizeof buffer, received));
            EXPECT_EQ (received, 0u);
        }

        // The line as the port left it: the link's 115200 8N1 without
        // hardware output flow control, everything else as it was.
        const HANDLE h = openRaw (name);
        ASSERT_NE (h, INVALID_HANDLE_VALUE) << "the port was not released";
        const DCB after = readDcb (h);
        ::CloseHandle (h);

        expectLinkSettingsKeepingTheRest (after, before);

        resetPort (simulatorPort());
    }
}

TEST_F (WindowsSerialPort, OpenFailuresSayWhy)
{
    struct Case { const wchar_t* name; serial::OpenFailure reason; DWORD code; const std::string& text; };
    const Case cases[] =
    {
        { L"COM42",          serial::OpenFailure::notFound, ERROR_FILE_NOT_FOUND, portMissing },
        { L"\\\\.\\COM42",   serial::OpenFailure::notFound, ERROR_FILE_NOT_FOUND, portMissing },
        // Nothing picked in the port list.
        { L"",               serial::OpenFailure::other,    ERROR_INVALID_NAME,   portOpenFailed },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.name, c.name + std::wcslen (c.name)));
        serial::OpenError error;
        EXPECT_EQ (serial::openSerialPort (c.name, error), nullptr);
        EXPECT_EQ (error.reason, c.reason);
        EXPECT_EQ (error.step, serial::OpenStep::open);
        EXPECT_EQ (error.osCode, static_cast<uint32_t> (c.code));
        EXPECT_EQ (serial::describeOpenError (error), c.text);
    }
}

TEST_F (WindowsSerialPort, AHeldPortIsBusyAndFreeAgainOnceItIsLetGo)
{
    auto holder = openPort (simulatorPort());
    ASSERT_NE (holder, nullptr);

    serial::OpenError error;
    auto second = serial::openSerialPort (simulatorPort(), error);

    if (runningUnderWine())
    {
        // Wine lets a second CreateFileW of a held port succeed; only Windows
        // can show the share mode at work.
        std::cout << "[ NOTE     ] under Wine: second open of a held port not checked (Wine allows it)\n";
        second.reset();
    }
    else
    {
        EXPECT_EQ (second, nullptr);
        EXPECT_EQ (error.reason, serial::OpenFailure::busy);
        EXPECT_EQ (error.osCode, static_cast<uint32_t> (ERROR_ACCESS_DENIED));
        EXPECT_EQ (serial::describeOpenError (error), portOpenFailed + ": in use by another program");
    }

    holder.reset();
    EXPECT_NE (openPort (simulatorPort()), nullptr);
}

TEST_F (WindowsSerialPort, TheWaitSeesTheAnswerAndDiscardDropsIt)
{
    auto port = openPort (simulatorPort());
    ASSERT_NE (port, nullptr);

    // The device says nothing unasked.
    EXPECT_EQ (port->waitForBytes (1, 50ms), serial::WaitResult::timedOut);

    EXPECT_EQ (command (*port, "AT"), "\r\nOK\r\n");

    // An answer nobody reads (a late one, to an earlier command) is thrown away.
    ASSERT_TRUE (send (*port, "AT\r\n"));
    ASSERT_EQ (port->waitForBytes (6, 10s), serial::WaitResult::dataReady);
    EXPECT_TRUE (port->discardInput());

    char buffer[16];
    std::size_t received = 99;
    EXPECT_TRUE (port->read (buffer, sizeof buffer, received));
    EXPECT_EQ (received, 0u);
}

TEST_F (WindowsSerialPort, EveryByteValuePassesBothWaysUnchanged)
{
    // Every byte value at least once (CR, LF, XON, XOFF, NUL, 0xFF, Ctrl+Z
    // among them), then random bytes: 6000 in all, as an MP3 would bring them.
    std::vector<uint8_t> values (256);
    std::iota (values.begin(), values.end(), 0);
    std::mt19937 generator (20240607u);
    std::shuffle (values.begin(), values.end(), generator);
    std::string data (values.begin(), values.end());
    while (data.size() < 6000)
        data.push_back (static_cast<char> (generator() & 0xFF));

    auto port = openPort (simulatorPort());
    ASSERT_NE (port, nullptr);

    const int written = openDeviceFile (*port, "gong.mp3", 1);
    ASSERT_GE (written, 1);
    ASSERT_TRUE (send (*port, "AT+FSWRITE=" + std::to_string (written) + "," + std::to_string (data.size()) + "\r\n"));
    EXPECT_EQ (collectBytes (*port, 11), "\r\nCONNECT\r\n");
    for (std::size_t at = 0; at < data.size(); at += 1024)
        ASSERT_TRUE (send (*port, data.substr (at, 1024)));
    EXPECT_EQ (collectBytes (*port, 6), "\r\nOK\r\n");
    EXPECT_EQ (command (*port, "AT+FSCLOSE=" + std::to_string (written)), "\r\nOK\r\n");

    if (const auto dir = simulatorFileDirectory(); ! dir.empty())
    {
        std::ifstream in (dir + "/gong.mp3", std::ios::binary);
        const std::string stored ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE (stored == data) << "the device stored other bytes than were written";
    }

    const int read = openDeviceFile (*port, "gong.mp3", 2);
    ASSERT_GE (read, 1);
    ASSERT_TRUE (send (*port, "AT+FSREAD=" + std::to_string (read) + "\r\n"));
    const std::string expected = "\r\nCONNECT " + std::to_string (data.size()) + "\r\n" + data + "\r\nOK\r\n";
    EXPECT_TRUE (collectBytes (*port, expected.size()) == expected) << "the bytes came back changed";
    EXPECT_EQ (command (*port, "AT+FSCLOSE=" + std::to_string (read)), "\r\nOK\r\n");
}

} // namespace

} // namespace vx40::test
