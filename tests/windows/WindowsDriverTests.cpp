// SerialPortDriver on the Windows seam, talking to the simulated VX40: opening
// by both forms of the port name, the line it leaves configured, the message
// for a missing port, and whole files through the device's AT file commands.

#include "WineDetection.h"

#include "protocol/FileText.h"
#include "serial/SerialPortDriver.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <numeric>
#include <random>
#include <string>

using namespace vx40test;

namespace
{

std::string thrownText (const wchar_t* portName)
{
    try
    {
        SerialPortDriver driver (portName);
    }
    catch (const char* message)
    {
        return message;
    }

    return "(nothing thrown)";
}

/** The file as the simulator stored it, or "(not readable)" when the suite
    does not know the simulator's directory (VX40_SIM_DIR). */
std::string storedOnDevice (const std::string& fileName)
{
    const auto dir = simulatorFileDirectory();
    if (dir.empty())
        return "(not readable)";

    std::ifstream in (dir + "/" + fileName, std::ios::binary);
    if (! in)
        return "(missing)";

    return std::string ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
}

class WindowsDriver : public ::testing::Test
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

TEST_F (WindowsDriver, OpensBothNameFormsAndLeavesTheLinkConfigured)
{
    for (const auto& name : { simulatorPort(), L"\\\\.\\" + simulatorPort() })
    {
        SCOPED_TRACE (std::string (name.begin(), name.end()));

        DCB before {};
        ASSERT_TRUE (unsettlePort (name, before));
        ASSERT_EQ (before.BaudRate, 9600u);
        ASSERT_EQ (before.StopBits, TWOSTOPBITS);

        {
            SerialPortDriver driver (name.c_str());

            int32_t readMultiplier = -1, readConstant = -1;
            driver.getTimeouts (readMultiplier, readConstant);
            EXPECT_EQ (readMultiplier, 0);
            EXPECT_EQ (readConstant, 0);

            // Nothing has arrived: the read comes back empty instead of
            // waiting (with any read total time-out it would block here).
            std::string bytes = "untouched";
            EXPECT_FALSE (driver.readString (bytes));
            EXPECT_TRUE (bytes.empty());

            driver.closePort();
        }

        // The line as the driver left it: the link's 115200 8N1 without
        // hardware output flow control, everything else as it was.
        const HANDLE h = openRaw (name);
        ASSERT_NE (h, INVALID_HANDLE_VALUE) << "the driver did not release the port";
        const DCB after = readDcb (h);
        ::CloseHandle (h);

        expectLinkSettingsKeepingTheRest (after, before);

        resetPort (simulatorPort());
    }
}

TEST_F (WindowsDriver, OpenFailuresThrowTheirTexts)
{
    EXPECT_EQ (thrownText (L"COM42"), "[ERROR]:Specified port does not exist");
    EXPECT_EQ (thrownText (L"\\\\.\\COM42"), "[ERROR]:Specified port does not exist");
    EXPECT_EQ (thrownText (nullptr), "[ERROR]:Error opening serial port");
    EXPECT_EQ (thrownText (L""), "[ERROR]:Error opening serial port");
}

TEST_F (WindowsDriver, APortHeldByOneDriverIsFreeAfterIt)
{
    const auto name = simulatorPort();
    {
        SerialPortDriver first (name.c_str());

        if (runningUnderWine())
            std::cout << "[ NOTE     ] under Wine: second driver on a held port not checked (Wine allows the open)\n";
        else
            EXPECT_EQ (thrownText (name.c_str()), "[ERROR]:Error opening serial port");
    }

    EXPECT_EQ (thrownText (name.c_str()), "(nothing thrown)");
}

TEST_F (WindowsDriver, PhoneListMakesARoundTrip)
{
    const std::string fileName = "phone_numbers.txt";
    const std::string list = "# Orvek VX40 call list\n"
                             "# OK to call after 9\n"
                             "+4930123456\n"
                             "0049 171 2345678\n"
                             "\n"
                             "+1 (555) 010-9999\n";

    const auto name = simulatorPort();
    SerialPortDriver driver (name.c_str());

    {
        const int handle = driver.openFile (fileName, true);
        ASSERT_GE (handle, 1);
        std::string answer;
        EXPECT_TRUE (driver.writeFile (handle, list, answer)) << answer;
        EXPECT_TRUE (driver.closeFile (handle));
    }

    if (! simulatorFileDirectory().empty())
    {
        EXPECT_EQ (storedOnDevice (fileName), list);
    }

    {
        const int handle = driver.openFile (fileName, false);
        ASSERT_GE (handle, 1);
        std::string answer;
        EXPECT_TRUE (driver.readFile (handle, answer)) << answer;
        EXPECT_TRUE (driver.closeFile (handle));
        EXPECT_EQ (extractFileText (answer).toStdString(), list);
    }
}

TEST_F (WindowsDriver, GongMakesAByteExactRoundTrip)
{
    // Every byte value at least once (CR, LF, XON, XOFF, NUL, 0xFF among
    // them), then random bytes: 6000 in all.
    std::vector<uint8_t> gong (256);
    std::iota (gong.begin(), gong.end(), 0);
    std::mt19937 generator (20240607u);
    std::shuffle (gong.begin(), gong.end(), generator);
    while (gong.size() < 6000)
        gong.push_back (static_cast<uint8_t> (generator() & 0xFF));

    const std::string fileName = "gong.mp3";
    const auto name = simulatorPort();
    SerialPortDriver driver (name.c_str());

    {
        const int handle = driver.openFile (fileName, true);
        ASSERT_GE (handle, 1);
        std::string answer;
        EXPECT_TRUE (driver.writeFileData (handle, gong.data(), static_cast<uint32_t> (gong.size()), answer)) << answer;
        EXPECT_TRUE (driver.closeFile (handle));
    }

    if (! simulatorFileDirectory().empty())
    {
        EXPECT_TRUE (storedOnDevice (fileName) == std::string (gong.begin(), gong.end()))
            << "the device stored other bytes than were written";
    }

    {
        const int handle = driver.openFile (fileName, false);
        ASSERT_GE (handle, 1);
        juce::MemoryBlock received;
        EXPECT_TRUE (driver.readFileData (handle, received));
        EXPECT_TRUE (driver.closeFile (handle));

        ASSERT_EQ (received.getSize(), gong.size());
        EXPECT_TRUE (std::equal (gong.begin(), gong.end(), static_cast<const uint8_t*> (received.getData())))
            << "the gong came back with other bytes";
    }
}

} // namespace
