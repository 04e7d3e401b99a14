// The device-file client against the device simulator on a pseudo-terminal:
// what goes on the line, byte-exact round trips, and how each kind of device
// misbehaviour ends.

#include "DeviceConnection.h"
#include "SimulatorOnPseudoTerminal.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

namespace vx40::test
{

using sim::Fault;

namespace
{
    // In 8N1 a byte takes ten bits on the line, a start bit, eight data bits and a stop bit, so
    // 115200 / 10 gives 11520 bytes a second.
    constexpr uint32_t lineRate = 11520;   // 115200 baud, 8N1

    using Content = protocol::DeviceFileClient::Content;
    using OpenMode = protocol::DeviceFileClient::OpenMode;
    using CloseAnswer = protocol::DeviceFileClient::CloseAnswer;

    /** Opens the file, reads it whole and closes it again. */
    bool readFile (protocol::DeviceFileClient& client, const std::string& name, Content content, std::string& bytes)
    {
        // A handle of 0 is as unusable as -1. In both cases the function returns before any read
        // or close, and the caller's bytes stay as they were.
        const auto handle = client.openFile (name, OpenMode::reading).handle;
        if (handle < 1)
            return false;
        auto read = client.readFile (handle, content);
        // The file is closed whether or not the read succeeded, so a failed read does not leave it
        // open on the device. The caller's bytes are then replaced in either case, by nothing when
        // the read failed.
        client.closeFile (handle);
        bytes = std::move (read.bytes);
        return read.succeeded();
    }

    /** Opens the file for writing, writes it whole and closes it again. */
    bool writeFile (protocol::DeviceFileClient& client, const std::string& name, Content content, const std::string& bytes)
    {
        const auto handle = client.openFile (name, OpenMode::writing).handle;
        // Without a usable handle no write command is sent. The result is kept in a variable
        // because the close still has to follow a failed write; the close's own answer does not
        // change the result.
        const auto ok = handle > 0 && client.writeFile (handle, content, bytes).succeeded();
        if (handle > 0)
            client.closeFile (handle);
        return ok;
    }
}

TEST (DeviceFiles, CommandLinesAreSentAsTheDeviceExpectsThem)
{
    SimulatorOnPseudoTerminal simulated;
    simulated.putFile ("gong.mp3", "ID3");
    DeviceConnection device (simulated.portName());

    const auto readHandle = device->openFile ("gong.mp3", OpenMode::reading).handle;
    ASSERT_EQ (readHandle, 1);
    const auto gong = device->readFile (readHandle, Content::binary);
    ASSERT_TRUE (gong.succeeded());
    EXPECT_EQ (gong.bytes, "ID3");
    EXPECT_EQ (device->closeFile (readHandle), CloseAnswer::answered);

    const auto writeHandle = device->openFile ("gong.mp3", OpenMode::writing).handle;
    // The simulator gives the second open a new number although handle 1 has been closed, so the
    // commands expected below name handle 2.
    ASSERT_EQ (writeHandle, 2);
    // An empty file still goes through the whole exchange: the command announces 0 bytes and the
    // final OK is needed as for any other size.
    EXPECT_TRUE (device->writeFile (writeHandle, Content::binary, "").succeeded());
    EXPECT_EQ (device->closeFile (writeHandle), CloseAnswer::answered);

    // The open carries mode 2 for reading and 1 for writing, and the write carries the handle and
    // then the byte count. Comparing the complete list also catches a command sent twice or one
    // too many.
    const std::vector<std::string> expected {
        "AT+FSOPEN=gong.mp3,2", "AT+FSREAD=1", "AT+FSCLOSE=1",
        "AT+FSOPEN=gong.mp3,1", "AT+FSWRITE=2,0", "AT+FSCLOSE=2",
    };
    EXPECT_EQ (simulated.commands(), expected);
    // Opening for writing and sending nothing replaces the old "ID3" with an empty file.
    EXPECT_EQ (simulated.file ("gong.mp3"), "");
}

TEST (DeviceFiles, BinaryFilesRoundTripByteForByte)
{
    SimulatorOnPseudoTerminal device;
    DeviceConnection driver (device.portName());

    for (const size_t size : { size_t (0), size_t (3000), size_t (256 * 1024) })
    {
        const auto data = binaryTestData (size, (unsigned) size);

        ASSERT_TRUE (writeFile (*driver, "gong.mp3", Content::binary, data)) << size;
        ASSERT_EQ (device.file ("gong.mp3"), data) << size;
        const auto commands = device.commands();
        ASSERT_GE (commands.size(), 2u);
        // The helper sends open, write and close, so the write is the last command but one. What
        // follows its comma is the count: "3000" in a command such as "AT+FSWRITE=3,3000".
        EXPECT_EQ (commands[commands.size() - 2].substr (commands[commands.size() - 2].find (',') + 1), std::to_string (size))
            << "the write command announces the exact byte count";

        std::string gong;
        ASSERT_TRUE (readFile (*driver, "gong.mp3", Content::binary, gong)) << size;
        EXPECT_EQ (gong, data) << size;
    }
}

TEST (DeviceFiles, AFileLongerThanOneReadArrivesWhole)
{
    // At 115200 baud only 11,520 bytes arrive in a second, and a tty hands over
    // about 4 KB per read: the data has to be collected as it comes. A list
    // read cut would later be written back shortened.
    std::string list = "# Day shift\r\n";
    // The list passes 6000 bytes, more than one read hands over, and every seventh number is
    // followed by a comment holding OK, which must not end the read early.
    for (int i = 0; list.size() < 6000; ++i)
        list += "+49 30 " + std::to_string (1000000 + i) + (i % 7 == 0 ? "\r\n# OK to call after 9\r\n" : "\r\n");

    struct Case { const char* file; Content content; std::string bytes; };

    for (const auto& c : { Case { "gong.mp3", Content::binary, binaryTestData (20000) },
                           Case { "phone_numbers.txt", Content::text, list } })
    {
        SimulatorOnPseudoTerminal device (lineRate);
        device.putFile (c.file, c.bytes);
        DeviceConnection driver (device.portName());

        std::string bytes;
        // The gong's 20000 bytes need about 1.7 seconds at this rate, so the client has to gather
        // them over many reads.
        ASSERT_TRUE (readFile (*driver, c.file, c.content, bytes)) << c.file;
        EXPECT_EQ (bytes, c.bytes) << c.file;
    }
}

TEST (DeviceFiles, TextIsWrittenExactlyAsGiven)
{
    SimulatorOnPseudoTerminal device (lineRate);
    DeviceConnection driver (device.portName());

    // The text has bare LFs, a blank line inside and no line end at its end. A client that
    // converted, trimmed or completed it would change the stored bytes.
    const std::string text = "+49 30 1234567\n# K\xc3\xb6ln office\n\n+49 40 7654321";
    ASSERT_TRUE (writeFile (*driver, "phone_numbers.txt", Content::text, text));
    EXPECT_EQ (device.file ("phone_numbers.txt"), text);
    // The announced length counts bytes, not characters: the umlaut counts as two.
    EXPECT_TRUE (device.received ("AT+FSWRITE=1," + std::to_string (text.size())));

    std::string bytes;
    EXPECT_TRUE (readFile (*driver, "phone_numbers.txt", Content::text, bytes));
    EXPECT_EQ (bytes, text);
}

TEST (DeviceFiles, EveryMisbehaviourEndsInFailureNotSuccess)
{
    enum class Op { readText, writeText, readData, writeData };

    struct Case { Fault fault; Op op; const char* why; uint32_t delayMs = 0; };

    const Case cases[] = {
        { Fault::readError,        Op::readText,  "ERROR instead of CONNECT is no list, not an empty one" },
        { Fault::shortData,        Op::readText,  "fewer bytes than announced is a cut list" },
        { Fault::shortData,        Op::readData,  "fewer bytes than announced" },
        { Fault::errorAfterReadData, Op::readText, "ERROR a second after the list's bytes", 1000 },
        { Fault::errorAfterReadData, Op::readData, "ERROR a second after the data", 1000 },
        { Fault::connectWithoutCount, Op::readData, "a gong without a count has no length" },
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
        // Each case gets its own simulator, so no fault, delay or open handle carries over from
        // the case before.
        SimulatorOnPseudoTerminal device;
        device.putFile ("f", "+49 30 1234567\r\n");
        if (c.delayMs != 0)
            device.simulator.setAnswerDelayMs (c.delayMs);
        device.simulator.setFault (c.fault);
        DeviceConnection driver (device.portName());

        const auto writing = c.op == Op::writeText || c.op == Op::writeData;
        const auto handle = driver->openFile ("f", writing ? OpenMode::writing : OpenMode::reading).handle;

        // A silent device does not answer the open either, so the case ends here, and its
        // operation decides only the mode of the open.
        if (c.fault == Fault::silent)
        {
            EXPECT_EQ (handle, -1) << c.why;
            continue;
        }

        // With the other faults the open must work; otherwise the transfer that the case is about
        // would never be tried.
        ASSERT_GE (handle, 1) << c.why;
        // Both start values are ones the checks below reject. A read that left the bytes alone, or
        // an operation that never set the result, would therefore show up as a failure.
        std::string bytes = "untouched";
        bool ok = true;

        const auto read = [&] (Content content)
        {
            auto file = driver->readFile (handle, content);
            bytes = std::move (file.bytes);
            return file.succeeded();
        };

        switch (c.op)
        {
            case Op::readText:  ok = read (Content::text); break;
            case Op::writeText: ok = driver->writeFile (handle, Content::text, "+49 40 7654321\n").succeeded(); break;
            case Op::readData:  ok = read (Content::binary); break;
            case Op::writeData: ok = driver->writeFile (handle, Content::binary, "ID3\x04").succeeded(); break;
        }

        EXPECT_FALSE (ok) << c.why;

        if (c.op == Op::readText || c.op == Op::readData)
        {
            EXPECT_EQ (bytes, "") << c.why << ": a failed read hands out nothing";
        }

        if (c.fault == Fault::noConnectOnWrite)
        {
            // The simulator would take file data sent without a CONNECT for a command line. A line
            // that does not start with "AT+", such as the phone number from the text write,
            // therefore proves that data went out too early.
            for (const auto& line : device.commands())
                EXPECT_EQ (line.rfind ("AT+", 0), 0u) << c.why << ": the data went out as \"" << line << "\"";
        }
    }
}

TEST (DeviceFiles, DataThatStopsShortIsNoFileHoweverSmall)
{
    // The device sends half the announced bytes, then its "\r\nOK\r\n": for a
    // file of a dozen bytes or fewer the OK fills up the count, and no OK
    // comes after it. Each size leaves 1 to 6 bytes of that OK after the count.
    SimulatorOnPseudoTerminal device (0, Fault::shortData);
    DeviceConnection driver (device.portName());

    for (const std::size_t size : { 1u, 3u, 5u, 7u, 9u, 11u })
    {
        // Sizes 1, 5 and 9 are read as lists and 3, 7 and 11 as gongs, so both kinds of content
        // meet a result that fills up the count.
        const auto content = size % 4 == 1 ? Content::text : Content::binary;
        SCOPED_TRACE (std::to_string (size) + (content == Content::text ? " bytes of list" : " bytes of gong"));
        device.putFile ("f", binaryTestData (size, (unsigned) size));

        std::string bytes;
        EXPECT_FALSE (readFile (*driver, "f", content, bytes));
        EXPECT_EQ (bytes, "");
    }
}

TEST (DeviceFiles, AFileThatCameWholeIsReadWithoutItsOKOrThroughAnEcho)
{
    struct Case { Fault fault; uint32_t delayMs; bool gongReadable; const char* why; };

    const Case cases[] = {
        { Fault::echo,                0,    true,  "every command line comes back before its answer" },
        { Fault::noFinalOk,           0,    true,  "the data, and no OK after it" },
        { Fault::errorAfterReadData,  3000, true,  "an ERROR three seconds after the data comes too late to count" },
        { Fault::connectWithoutCount, 0,    false, "a list ends at its OK; a gong has no length" },
    };

    // The list has a comment starting with OK and no line end of its own. Read without a count, it
    // must neither stop at the comment nor keep the CR LF that belongs to the device's final OK.
    const std::string list = "+49 30 1234567\r\n# OK to call after 9\r\n+49 40 7654321";
    const auto gong = binaryTestData (3000, 4);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        SimulatorOnPseudoTerminal device;
        if (c.delayMs != 0)
            device.simulator.setAnswerDelayMs (c.delayMs);
        device.simulator.setFault (c.fault);
        DeviceConnection driver (device.portName());

        // The fault is already set when the files are written, so every row also shows that it
        // does not make a write fail.
        ASSERT_TRUE (writeFile (*driver, "phone_numbers.txt", Content::text, list));
        ASSERT_TRUE (writeFile (*driver, "gong.mp3", Content::binary, gong));
        EXPECT_EQ (device.file ("gong.mp3"), gong);

        std::string bytes;
        EXPECT_TRUE (readFile (*driver, "phone_numbers.txt", Content::text, bytes));
        EXPECT_EQ (bytes, list);

        // The bytes still hold the list from the read before. Finding them empty after an
        // unreadable gong shows that the failed read cleared them.
        EXPECT_EQ (readFile (*driver, "gong.mp3", Content::binary, bytes), c.gongReadable);
        EXPECT_EQ (bytes, c.gongReadable ? gong : "");
    }
}

TEST (DeviceFiles, OpenAnswersWithoutAUsableHandle)
{
    struct Case { Fault fault; int handle; };

    // A handle of 0 is passed on as the device sent it, and it is for the caller to refuse it. A
    // refused open and one answered too late both give -1.
    for (const auto& c : { Case { Fault::openError, -1 }, Case { Fault::handleZero, 0 }, Case { Fault::lateAnswers, -1 } })
    {
        SimulatorOnPseudoTerminal device;
        device.putFile ("f", "x");
        device.simulator.setFault (c.fault);
        DeviceConnection driver (device.portName());

        EXPECT_EQ (driver->openFile ("f", OpenMode::reading).handle, c.handle) << sim::faultName (c.fault);
    }
}

TEST (DeviceFiles, AHandleTooLargeForAnIntIsABadHandleAndACountOver64MiBIsTooLargeForEveryContent)
{
    SimulatorOnPseudoTerminal device;
    device.putFile ("gong.mp3", "ID3");

    {
        // The inner block closes this connection before the next one opens the same port.
        device.simulator.setFault (Fault::hugeHandle);
        DeviceConnection driver (device.portName());
        const auto open = driver->openFile ("gong.mp3", OpenMode::reading);
        // The answer tells a handle that cannot be used from a device that refused or stayed
        // silent; the handle alone is -1 in each of these cases.
        EXPECT_EQ (open.answer, protocol::DeviceFileClient::OpenAnswer::badHandle);
        EXPECT_EQ (open.handle, -1);
    }

    device.simulator.setFault (Fault::hugeCount);
    DeviceConnection driver (device.portName());
    const auto handle = driver->openFile ("gong.mp3", OpenMode::reading).handle;
    ASSERT_GE (handle, 1);
    const auto gong = driver->readFile (handle, Content::binary);
    EXPECT_FALSE (gong.succeeded());
    EXPECT_EQ (gong.problem, protocol::DeviceFileClient::TransferProblem::tooLarge);

    // The same handle is read again after the refused count, so this also shows that the client
    // can go on to another command after such a failure.
    const auto list = driver->readFile (handle, Content::text);
    EXPECT_FALSE (list.succeeded()) << "a text read never trusts such a count";
    EXPECT_EQ (list.problem, protocol::DeviceFileClient::TransferProblem::tooLarge);
}

TEST (DeviceFiles, AnUnpluggedLineEndsATransferWithAnError)
{
    // At the line rate 30000 bytes take about 2.6 seconds, which leaves room for the line to drop
    // while data is still under way.
    SimulatorOnPseudoTerminal device (lineRate, Fault::dropMidTransfer);
    const auto data = binaryTestData (30000);
    device.putFile ("gong.mp3", data);

    {
        DeviceConnection driver (device.portName());
        std::string gong;
        EXPECT_FALSE (readFile (*driver, "gong.mp3", Content::binary, gong));
        // Confirms that the read failed because the line dropped and not for some other reason.
        EXPECT_TRUE (device.simulator.lineDropped());
    }

    // The fault stays set across the reconnect, so the write below loses its line as well.
    device.simulator.reconnect();

    {
        DeviceConnection driver (device.portName());
        // The write goes to another name, so a partly written file cannot spoil the gong that is
        // read back at the end.
        EXPECT_FALSE (writeFile (*driver, "gongR.mp3", Content::binary, data));
    }

    // The fault is cleared before the line comes back, so the last connection meets a device that
    // behaves. A new connection is opened because the earlier ones belonged to the dropped line.
    device.simulator.setFault (Fault::none);
    device.simulator.reconnect();

    DeviceConnection driver (device.portName());
    std::string gong;
    EXPECT_TRUE (readFile (*driver, "gong.mp3", Content::binary, gong));
    EXPECT_EQ (gong, data);
}

TEST (DeviceFiles, LargestListsAndGongsSurviveARoundTrip)
{
    SimulatorOnPseudoTerminal device;
    DeviceConnection driver (device.portName());

    // 64 KB of phone list, with comments that hold the answer words.
    std::string list;
    // The loop stops once the list has 65496 bytes. The longest line is 43 bytes, so the list ends
    // within one line of 64 KB. Every fiftieth line is a comment with both OK and CONNECT in it.
    for (int i = 0; list.size() < 64 * 1024 - 40; ++i)
        list += (i % 50 == 0 ? "# OK to call after 9, CONNECT to desk " + std::to_string (i) + "\n"
                             : "+49 30 " + std::to_string (1000000 + i) + "\n");

    ASSERT_TRUE (writeFile (*driver, "phone_numbers.txt", Content::text, list));
    // The stored file is checked before it is read back, so an error in writing is not mistaken
    // for one in reading, and two errors cannot cancel out.
    ASSERT_EQ (device.file ("phone_numbers.txt"), list);

    std::string bytes;
    ASSERT_TRUE (readFile (*driver, "phone_numbers.txt", Content::text, bytes));
    EXPECT_EQ (bytes, list);

    const auto gong = binaryTestData (1024 * 1024, 11);
    ASSERT_TRUE (writeFile (*driver, "gong.mp3", Content::binary, gong));
    ASSERT_EQ (device.file ("gong.mp3"), gong);

    // The string still holds the phone list, so a match also shows that a read replaces the
    // earlier contents and does not add to them.
    ASSERT_TRUE (readFile (*driver, "gong.mp3", Content::binary, bytes));
    EXPECT_EQ (bytes, gong);
}

} // namespace vx40::test
