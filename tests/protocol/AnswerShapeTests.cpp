// Answers shaped the way real devices shape them -- late, after a stray line,
// ending in ERROR -- played by a scripted device on a pseudo-terminal. A final
// ERROR is a failure however late or however preceded it comes; the same
// answer ending in OK is a success.

#include "DeviceConnection.h"
#include "ScriptedPseudoTerminal.h"

#include <gtest/gtest.h>

#include <vector>

namespace vx40::test
{

namespace
{
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix without scanning the rest of the text.
    bool startsWith (const std::string& text, const char* prefix)   { return text.rfind (prefix, 0) == 0; }

    const std::string ok = "\r\nOK\r\n";
    const std::string error = "\r\nERROR\r\n";
}

TEST (AnswerShapes, AFinalErrorIsAFailureHoweverTheAnswerBegan)
{
    enum class Op { open, readText, readData, writeText, writeData };

    struct Case
    {
        const char* name;
        Op op;
        std::vector<AnswerStep> answer;   // to the operation's own command (the open's, for Op::open)
    };

    // Each row runs twice, once ending in OK and once in ERROR, so a late or stray line is shown
    // neither to hide a failure nor to cause one. In the write rows takeData stands between
    // CONNECT and the result, because the client sends its data only once CONNECT has come.
    const std::vector<Case> cases {
        { "open: handle, result 450 ms late", Op::open, { { 0, "\r\n+FSOPEN: 1\r\n" }, { 450, "%" } } },
        { "open: stray OK, handle, result", Op::open, { { 0, ok }, { 0, "\r\n+FSOPEN: 1\r\n" }, { 0, "%" } } },
        { "text read: CONNECT 250 ms late", Op::readText, { { 250, "\r\nCONNECT 5\r\n+4930" }, { 0, "%" } } },
        { "text read: stray OK first", Op::readText, { { 0, ok }, { 0, "\r\nCONNECT 5\r\n+4930" }, { 0, "%" } } },
        { "binary read: noise first, CONNECT late", Op::readData, { { 0, "\r\nRING\r\n" }, { 300, "\r\nCONNECT 3\r\nID3" }, { 0, "%" } } },
        { "binary read: result 400 ms after the data", Op::readData, { { 0, "\r\nCONNECT 3\r\nID3" }, { 400, "%" } } },
        { "text write: stray OK before CONNECT", Op::writeText, { { 0, ok }, { 0, "\r\nCONNECT\r\n" }, { 0, ScriptedPseudoTerminal::takeData }, { 0, "%" } } },
        { "binary write: CONNECT 300 ms late", Op::writeData, { { 300, "\r\nCONNECT\r\n" }, { 0, ScriptedPseudoTerminal::takeData }, { 300, "%" } } },
    };

    for (const auto& c : cases)
    {
        for (const auto& result : { ok, error })
        {
            SCOPED_TRACE (std::string (c.name) + (result == ok ? ", ends OK" : ", ends ERROR"));

            // "%" in a step stands for the final result under test.
            auto answer = c.answer;
            // The placeholder is replaced in a copy, so the row still holds "%" for its second
            // run.
            for (auto& step : answer)
                if (step.bytes == "%")
                    step.bytes = result;

            ScriptedPseudoTerminal device ([&] (const std::string& command) -> std::vector<AnswerStep>
            {
                // The scripted answer goes only to the command under test. For a read or write the
                // open gets a plain success with handle 1, so a failure can come only from the
                // transfer.
                const bool openUnderTest = c.op == Op::open && startsWith (command, "AT+FSOPEN=");
                const bool otherUnderTest = c.op != Op::open && (startsWith (command, "AT+FSREAD=") || startsWith (command, "AT+FSWRITE="));

                if (openUnderTest || otherUnderTest)
                    return answer;

                if (startsWith (command, "AT+FSOPEN="))
                    return { { 0, "\r\n+FSOPEN: 1\r\n" + ok } };

                // Other commands, such as a close, are simply accepted.
                return { { 0, ok } };
            });

            using Content = protocol::DeviceFileClient::Content;
            using OpenMode = protocol::DeviceFileClient::OpenMode;

            // Declared after the device, the connection is destroyed before it, so the client's
            // side closes while the terminal still exists.
            DeviceConnection connection (device.portName());
            const auto writing = c.op == Op::writeText || c.op == Op::writeData;
            const auto handle = connection->openFile ("f", writing ? OpenMode::writing : OpenMode::reading).handle;

            bool succeeded = false;
            std::string bytes;

            const auto read = [&] (Content content)
            {
                auto file = connection->readFile (handle, content);
                bytes = std::move (file.bytes);
                return file.succeeded();
            };

            // Each transfer is tried only with handle 1. Without it the operation counts as failed
            // and no read or write command is sent.
            switch (c.op)
            {
                case Op::open:      succeeded = handle == 1; break;
                case Op::readText:  succeeded = handle == 1 && read (Content::text); break;
                case Op::readData:  succeeded = handle == 1 && read (Content::binary); break;
                case Op::writeText: succeeded = handle == 1 && connection->writeFile (handle, Content::text, "+49 30 1\n").succeeded(); break;
                case Op::writeData: succeeded = handle == 1 && connection->writeFile (handle, Content::binary, "ID3\x04").succeeded(); break;
            }

            // One comparison covers both directions: OK must succeed and ERROR must fail.
            EXPECT_EQ (succeeded, result == ok);

            if (c.op == Op::open)
            {
                // An ERROR takes back a handle that has already arrived. This differs from a final
                // result that is merely overdue, where the handle is kept because the file is
                // open.
                EXPECT_EQ (handle, result == ok ? 1 : -1);
            }

            if (result == ok && c.op == Op::readData)
            {
                // The three counted bytes and nothing of the line ends or the OK around them.
                EXPECT_EQ (bytes, "ID3");
            }
            else if (result == ok && c.op == Op::readText)
            {
                EXPECT_EQ (bytes, "+4930");
            }
        }
    }
}

} // namespace vx40::test
