// The device file operations of SerialPortDriver against the device simulator
// on a pseudo-terminal: what goes on the line, byte-exact round trips, and how
// each kind of device misbehaviour ends.

#include <protocol/FileText.h>
#include <serial/SerialPortDriver.h>

#include "SimulatedDevice.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

using vx40sim::Fault;

namespace
{
    // Bytes per second: 8N1 puts a start and a stop bit around each eight data bits, so 115200 /
    // 10 = 11520.
    constexpr uint32_t lineRate = 11520;   // 115200 baud, 8N1

    // Returns the raw answer, which the tests pass through extractFileText to get the list itself.
    // `ok` is false when the open gives 0 or -1 as well as when the read fails, so a failed read
    // cannot pass for an empty file.
    std::string readText (SerialPortDriver& driver, const std::string& name, bool& ok)
    {
        const auto handle = driver.openFile (name, false);
        std::string answer;
        ok = handle > 0 && driver.readFile (handle, answer);
        if (handle > 0)
            driver.closeFile (handle);
        return answer;
    }

    // The && keeps writeFile from running on a handle of 0 or less. A handle that was opened is
    // closed even after a failed write; the result of the close does not count towards the
    // returned value.
    bool writeText (SerialPortDriver& driver, const std::string& name, const std::string& text)
    {
        const auto handle = driver.openFile (name, true);
        std::string answer;
        const auto ok = handle > 0 && driver.writeFile (handle, text, answer);
        if (handle > 0)
            driver.closeFile (handle);
        return ok;
    }

    // Like writeText, but through writeFileData with an explicit length, so zero bytes inside the
    // data are counted and sent like others.
    bool writeData (SerialPortDriver& driver, const std::string& name, const std::string& data)
    {
        const auto handle = driver.openFile (name, true);
        std::string answer;
        const auto ok = handle > 0 && driver.writeFileData (handle, data.data(), (uint32_t) data.size(), answer);
        if (handle > 0)
            driver.closeFile (handle);
        return ok;
    }

    bool readData (SerialPortDriver& driver, const std::string& name, juce::MemoryBlock& block)
    {
        const auto handle = driver.openFile (name, false);
        const auto ok = handle > 0 && driver.readFileData (handle, block);
        if (handle > 0)
            driver.closeFile (handle);
        return ok;
    }

    // Built from pointer and size, because a gong may hold zero bytes, at which a plain C string
    // would end.
    std::string asString (const juce::MemoryBlock& block)
    {
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }
}

TEST (DeviceFiles, CommandLinesAreSentAsTheDeviceExpectsThem)
{
    SimulatedDevice device;
    device.putFile ("gong.mp3", "ID3");
    SerialPortDriver driver (device.portName().c_str());

    const auto readHandle = driver.openFile ("gong.mp3", false);
    // The expected command lines below contain the handles as literal text, so the test stops here
    // if the simulator does not number its opens 1 and then 2.
    ASSERT_EQ (readHandle, 1);
    juce::MemoryBlock block;
    ASSERT_TRUE (driver.readFileData (readHandle, block));
    EXPECT_TRUE (driver.closeFile (readHandle));

    const auto writeHandle = driver.openFile ("gong.mp3", true);
    ASSERT_EQ (writeHandle, 2);
    std::string answer;
    // A write of no bytes still has to go out as a command, with a count of 0.
    EXPECT_TRUE (driver.writeFileData (writeHandle, "", 0, answer));
    EXPECT_TRUE (driver.closeFile (writeHandle));

    // The number after the file name is the open mode: openFile (name, false) must send 2, and
    // openFile (name, true) must send 1.
    const std::vector<std::string> expected {
        "AT+FSOPEN=gong.mp3,2", "AT+FSREAD=1", "AT+FSCLOSE=1",
        "AT+FSOPEN=gong.mp3,1", "AT+FSWRITE=2,0", "AT+FSCLOSE=2",
    };
    EXPECT_EQ (device.commands(), expected);
    // The file held "ID3" before; opening it for writing and sending nothing leaves it empty, so
    // old content does not survive a shorter write.
    EXPECT_EQ (device.file ("gong.mp3"), "");
}

TEST (DeviceFiles, BinaryFilesRoundTripByteForByte)
{
    SimulatedDevice device;
    SerialPortDriver driver (device.portName().c_str());

    // The same file and the same driver serve all three sizes, so each round also replaces what
    // the round before left behind.
    for (const size_t size : { size_t (0), size_t (3000), size_t (256 * 1024) })
    {
        const auto data = binaryTestData (size, (unsigned) size);

        ASSERT_TRUE (writeData (driver, "gong.mp3", data)) << size;
        ASSERT_EQ (device.file ("gong.mp3"), data) << size;
        // Taken before the file is read back, while the last three commands are still open, write
        // and close. The write is therefore second from the end: for 3000 bytes it ends in
        // ",3000", and the text after the comma is the count. The size check keeps the subtraction
        // of 2 from wrapping round.
        const auto commands = device.commands();
        ASSERT_GE (commands.size(), 2u);
        EXPECT_EQ (commands[commands.size() - 2].substr (commands[commands.size() - 2].find (',') + 1), std::to_string (size))
            << "the write command announces the exact byte count";

        juce::MemoryBlock block;
        ASSERT_TRUE (readData (driver, "gong.mp3", block)) << size;
        EXPECT_EQ (asString (block), data) << size;
    }
}

TEST (DeviceFiles, AGongLargerThanOneSecondOfLineTimeIsReadWhole)
{
    // At 115200 baud only 11,520 bytes arrive in a second, and a tty hands
    // over about 4 KB per read: the data has to be collected as it comes.
    SimulatedDevice device (lineRate);
    // 20000 bytes at 11520 per second take about 1.7 seconds, so a read that gives up after a
    // fixed second would come back short.
    const auto data = binaryTestData (20000);
    device.putFile ("gong.mp3", data);
    SerialPortDriver driver (device.portName().c_str());

    juce::MemoryBlock block;
    ASSERT_TRUE (readData (driver, "gong.mp3", block));
    EXPECT_EQ (asString (block), data);
}

TEST (DeviceFiles, APhoneListLongerThanOneReadArrivesWhole)
{
    // A list of several KB is far beyond what one read of the port returns;
    // reading it cut would later write the shortened list back.
    SimulatedDevice device (lineRate);
    std::string list = "# Day shift\r\n";
    // Every seventh number is followed by a comment containing "OK", so a reader that takes that
    // word for the end of the answer would cut the list early. The 6000 bytes take about half a
    // second on the line.
    for (int i = 0; list.size() < 6000; ++i)
        list += "+49 30 " + std::to_string (1000000 + i) + (i % 7 == 0 ? "\r\n# OK to call after 9\r\n" : "\r\n");
    device.putFile ("phone_numbers.txt", list);
    SerialPortDriver driver (device.portName().c_str());

    bool ok = false;
    const auto answer = readText (driver, "phone_numbers.txt", ok);
    ASSERT_TRUE (ok);

    // extractFileText is expected to turn CRLF into LF and to end the list with exactly one line
    // feed, so the list as stored is brought into that form before comparing.
    const auto expected = juce::String (list).trim().replace ("\r\n", "\n") + "\n";
    EXPECT_EQ (extractFileText (answer), expected);
}

TEST (DeviceFiles, TextIsWrittenExactlyAsGiven)
{
    SimulatedDevice device (lineRate);
    SerialPortDriver driver (device.portName().c_str());

    // Holds what a careless writer would alter: a two-byte UTF-8 letter, an empty line and no
    // final line feed. It is 45 bytes but 44 characters, and the command has to announce 45.
    const std::string text = "+49 30 1234567\n# K\xc3\xb6ln office\n\n+49 40 7654321";
    ASSERT_TRUE (writeText (driver, "phone_numbers.txt", text));
    EXPECT_EQ (device.file ("phone_numbers.txt"), text);
    EXPECT_TRUE (device.received ("AT+FSWRITE=1," + std::to_string (text.size())));

    bool ok = false;
    // The line feed added here comes from extractFileText; the stored file ends without one, as
    // checked above.
    EXPECT_EQ (extractFileText (readText (driver, "phone_numbers.txt", ok)), juce::String::fromUTF8 (text.c_str()) + "\n");
    EXPECT_TRUE (ok);
}

TEST (DeviceFiles, EveryMisbehaviourEndsInFailureNotSuccess)
{
    enum class Op { readText, writeText, readData, writeData };

    struct Case { Fault fault; Op op; const char* why; };

    const Case cases[] = {
        { Fault::readError,        Op::readText,  "ERROR instead of CONNECT is no list, not an empty one" },
        { Fault::shortData,        Op::readText,  "fewer bytes than announced is a cut list" },
        { Fault::shortData,        Op::readData,  "fewer bytes than announced" },
        { Fault::readError,        Op::readData,  "no CONNECT line" },
        { Fault::errorAfterData,   Op::writeText, "ERROR after the text" },
        { Fault::errorAfterData,   Op::writeData, "ERROR after the data" },
        { Fault::noConnectOnWrite, Op::writeData, "no CONNECT: nothing may be sent" },
        { Fault::noConnectOnWrite, Op::writeText, "no CONNECT: the text was not taken" },
        { Fault::writeError,       Op::writeText, "ERROR instead of CONNECT" },
        { Fault::silent,           Op::readText,  "no answer" },
        { Fault::silent,           Op::writeData, "no answer" },
    };

    for (const auto& c : cases)
    {
        // A new device and driver for each case, so that a fault or a half-finished transfer
        // cannot spill into the next one.
        SimulatedDevice device;
        device.putFile ("f", "+49 30 1234567\r\n");
        device.simulator.setFault (c.fault);
        SerialPortDriver driver (device.portName().c_str());

        // Opened for writing only for the two write operations, as the device would see it in real
        // use.
        const auto handle = driver.openFile ("f", c.op == Op::writeText || c.op == Op::writeData);

        // A device that says nothing already fails the open, so there is no handle to try the
        // operation on.
        if (c.fault == Fault::silent)
        {
            EXPECT_EQ (handle, -1) << c.why;
            continue;
        }

        // The remaining faults must leave the open working; otherwise the failure below would not
        // come from the transfer under test.
        ASSERT_GE (handle, 1) << c.why;
        std::string answer = "untouched";
        juce::MemoryBlock block;
        // Starts as true, so that an operation missing from the switch would show up as a failed
        // check.
        bool ok = true;

        switch (c.op)
        {
            case Op::readText:  ok = driver.readFile (handle, answer); break;
            case Op::writeText: ok = driver.writeFile (handle, "+49 40 7654321\n", answer); break;
            case Op::readData:  ok = driver.readFileData (handle, block); break;
            case Op::writeData: ok = driver.writeFileData (handle, "ID3\x04", 4, answer); break;
        }

        EXPECT_FALSE (ok) << c.why;

        if (c.fault == Fault::noConnectOnWrite && c.op == Op::writeData)
        {
            EXPECT_EQ (answer, "untouched") << "the caller's answer stays as it was when nothing was sent";
        }
    }
}

TEST (DeviceFiles, OpenAnswersWithoutAUsableHandle)
{
    struct Case { Fault fault; int handle; };

    // A handle of 0 from the device is passed on as 0 and not turned into -1. Callers therefore
    // have to test for handle > 0, as the helpers above do, and not for -1 alone.
    for (const auto& c : { Case { Fault::openError, -1 }, Case { Fault::handleZero, 0 }, Case { Fault::lateAnswers, -1 } })
    {
        SimulatedDevice device;
        device.putFile ("f", "x");
        device.simulator.setFault (c.fault);
        SerialPortDriver driver (device.portName().c_str());

        EXPECT_EQ (driver.openFile ("f", false), c.handle) << vx40sim::faultName (c.fault);
    }
}

TEST (DeviceFiles, NumbersTooLargeForAnIntRaiseOutOfTheOperation)
{
    SimulatedDevice device;
    device.putFile ("gong.mp3", "ID3");

    {
        // The inner block destroys this driver before the next one opens the same port.
        device.simulator.setFault (Fault::hugeHandle);
        SerialPortDriver driver (device.portName().c_str());
        EXPECT_THROW (driver.openFile ("gong.mp3", false), std::out_of_range);
    }

    // This fault leaves the open intact and spoils only the byte count of a read, so a usable
    // handle is needed first.
    device.simulator.setFault (Fault::hugeCount);
    SerialPortDriver driver (device.portName().c_str());
    const auto handle = driver.openFile ("gong.mp3", false);
    ASSERT_GE (handle, 1);
    juce::MemoryBlock block;
    EXPECT_THROW (driver.readFileData (handle, block), std::out_of_range);

    std::string answer;
    // Uses the handle on which the binary read has just thrown: the same fault gives a plain false
    // here, not an exception.
    EXPECT_FALSE (driver.readFile (handle, answer)) << "a text read never trusts such a count";
}

TEST (DeviceFiles, AnUnpluggedLineEndsATransferWithAnError)
{
    SimulatedDevice device (lineRate, Fault::dropMidTransfer);
    const auto data = binaryTestData (30000);
    device.putFile ("gong.mp3", data);

    {
        SerialPortDriver driver (device.portName().c_str());
        juce::MemoryBlock block;
        EXPECT_FALSE (readData (driver, "gong.mp3", block));
        // Shows that the read failed because the line went, and not for some other reason.
        EXPECT_TRUE (device.simulator.lineDropped());
    }

    // The fault is still set, so the write below loses its line as well. It goes to another file
    // name, which leaves gong.mp3 whole for the last read.
    device.simulator.reconnect();

    {
        SerialPortDriver driver (device.portName().c_str());
        EXPECT_FALSE (writeData (driver, "gongR.mp3", data));
    }

    // Cleared before reconnecting, so that the new line is not dropped again. The read that
    // follows shows the device usable after two lost lines.
    device.simulator.setFault (Fault::none);
    device.simulator.reconnect();

    SerialPortDriver driver (device.portName().c_str());
    juce::MemoryBlock block;
    EXPECT_TRUE (readData (driver, "gong.mp3", block));
    EXPECT_EQ (asString (block), data);
}

TEST (DeviceFiles, LargestListsAndGongsSurviveARoundTrip)
{
    SimulatedDevice device;
    SerialPortDriver driver (device.portName().c_str());

    // 64 KB of phone list, with comments that hold the answer words.
    std::string list;
    // Stops at the first length of 65,496 or more. Number lines take 15 bytes, and the list ends
    // at 65,507, just under 64 KB (65,536).
    for (int i = 0; list.size() < 64 * 1024 - 40; ++i)
        list += (i % 50 == 0 ? "# OK to call after 9, CONNECT to desk " + std::to_string (i) + "\n"
                             : "+49 30 " + std::to_string (1000000 + i) + "\n");

    ASSERT_TRUE (writeText (driver, "phone_numbers.txt", list));
    ASSERT_EQ (device.file ("phone_numbers.txt"), list);

    bool ok = false;
    const auto answer = readText (driver, "phone_numbers.txt", ok);
    ASSERT_TRUE (ok);
    // The list already has plain line feeds and a single one at its end, so it must come back
    // unchanged.
    EXPECT_EQ (extractFileText (answer), juce::String (list));

    const auto gong = binaryTestData (1024 * 1024, 11);
    ASSERT_TRUE (writeData (driver, "gong.mp3", gong));
    ASSERT_EQ (device.file ("gong.mp3"), gong);

    juce::MemoryBlock block;
    ASSERT_TRUE (readData (driver, "gong.mp3", block));
    EXPECT_EQ (asString (block), gong);
}
