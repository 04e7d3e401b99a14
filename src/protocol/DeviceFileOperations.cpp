// Files on the device: AT+FSOPEN, AT+FSREAD, AT+FSWRITE, AT+FSCLOSE.
//
// A whole file moves in one command. Opens are answered "+FSOPEN: <handle>"
// and "OK"; reads with "CONNECT <n>", the n bytes of the file and "OK";
// writes with "CONNECT", after which the device takes the announced number of
// bytes and answers "OK" (or "ERROR"). Any answer may be preceded by a stray
// line (an unsolicited result, noise), and may come later than the pause
// after its command: each answer is collected until its own final result.

#include "AnswerLines.h"
#include "AnswerParsing.h"
#include "DevicePauses.h"
#include "TransferLimits.h"

#include <serial/SerialPortDriver.h>

#include <juce_core/juce_core.h>

#include <cstring>

namespace sp = serialplatform;

namespace
{
    // A device that has not started to answer a second after the pause is not
    // going to (a wrong port, a silent device); once it has started, its final
    // result comes within two seconds.
    constexpr uint32_t firstByteTimeoutMs = 1000;
    constexpr uint32_t resultTimeoutMs = 2000;

    // A transfer that stops for this long has stopped for good (unplugged
    // cable, a device that lost track).
    constexpr uint32_t idleTimeoutMs = 2000;

    // A device whose write data stops for this long gives up on the write: it
    // answers ERROR and takes command lines again. Until then it takes every
    // byte it gets for data, a close command too.
    constexpr uint32_t deviceDataTimeoutMs = 3000;

    // The most a serial link keeps in flight in its buffers after the last
    // write has been handed over; the final answer comes after those bytes.
    constexpr uint64_t maxBytesInFlight = 64 * 1024;

    /** Time for n bytes at the line rate, twice over, plus a second for the device. */
    uint32_t transferTimeoutMs (uint64_t byteCount)
    {
        const auto ms = 1000 + 2 * byteCount * 1000 / lineBytesPerSecond;
        return static_cast<uint32_t> (std::min<uint64_t> (ms, UINT32_MAX));
    }

    /** How long a stopped write waits for the device to give up on its missing
        bytes: the bytes still in flight reach it first. */
    uint32_t abandonedWriteWaitMs (uint64_t byteCount)
    {
        return deviceDataTimeoutMs + transferTimeoutMs (std::min<uint64_t> (byteCount, maxBytesInFlight));
    }

    std::string commandLine (const char* prefix, const std::string& arguments)
    {
        return prefix + arguments + "\r\n";
    }

    /** Completion of an answer that ends with a result code after `from`. */
    struct FinalResult
    {
        explicit FinalResult (std::size_t from = 0) : lines (from) {}

        bool operator() (const std::string& answer)
        {
            while (const auto line = lines.next (answer))
            {
                code = resultCodeOf (*line);

                if (code != ResultCode::none)
                    return true;
            }

            return false;
        }

        AnswerLineReader lines;
        ResultCode code = ResultCode::none;
    };

    /** Completion of the answer to AT+FSOPEN: the handle line, then "OK"; or
        "ERROR". An "OK" before any handle line is a stray one. */
    struct OpenAnswer
    {
        bool operator() (const std::string& answer)
        {
            while (const auto line = lines.next (answer))
            {
                if (line->find ("FSOPEN:") != std::string_view::npos)
                    sawHandleLine = true;

                code = resultCodeOf (*line);

                if (code == ResultCode::error || (code == ResultCode::ok && sawHandleLine))
                    return true;
            }

            return false;
        }

        AnswerLineReader lines;
        ResultCode code = ResultCode::none;
        bool sawHandleLine = false;
    };

    /** Completion of the start of an answer to AT+FSREAD or AT+FSWRITE: the line
        holding "CONNECT", or "ERROR". An "OK" before it is a stray one. */
    struct ConnectAnswer
    {
        bool operator() (const std::string& answer)
        {
            for (;;)
            {
                const auto lineStart = lines.position();
                const auto line = lines.next (answer);

                if (! line.has_value())
                    return false;

                if (line->find ("CONNECT") != std::string_view::npos)
                {
                    connectLine = std::string (*line);
                    connectLineStart = lineStart;
                    dataStart = lines.position();
                    return true;
                }

                if (resultCodeOf (*line) == ResultCode::error)
                {
                    refused = true;
                    return true;
                }
            }
        }

        bool connected() const   { return ! connectLine.empty(); }

        AnswerLineReader lines;
        std::string connectLine;
        std::size_t connectLineStart = 0;
        std::size_t dataStart = 0;
        bool refused = false;
    };
}

int SerialPortDriver::openFile (const std::string& fileName, bool forWriting)
{
    sendCommand (commandLine ("AT+FSOPEN=", fileName + (forWriting ? ",1" : ",2")),
                 forWriting ? devicepauses::openForWritingExtraMs : 0);

    std::string answer;
    OpenAnswer open;
    collectAnswer (answer, std::ref (open), firstByteTimeoutMs, resultTimeoutMs, idleTimeoutMs);

    // A handle whose "OK" never came is still used: the file is open on the
    // device, and only a caller that has its handle closes it again.
    if (open.code == ResultCode::error || ! open.sawHandleLine)
        return -1;

    return parseOpenHandle (answer);
}

bool SerialPortDriver::readFile (int handle, std::string& answer)
{
    transferProblem = TransferProblem::none;
    sendCommand (commandLine ("AT+FSREAD=", std::to_string (handle)));

    answer.clear();

    // First the "CONNECT <n>" line (or a refusal)...
    ConnectAnswer start;
    collectAnswer (answer, std::ref (start), firstByteTimeoutMs, resultTimeoutMs, idleTimeoutMs);

    if (! start.connected())
        return fail (TransferProblem::failed);   // ERROR, or no answer: there is no file text at all

    const auto located = locateTextReadData (answer);

    // ...then the announced bytes and the final result after them. An answer
    // that stops short is a failed read: a cut list must never look complete.
    if (located.announcedSize.has_value())
    {
        const auto size = static_cast<uint64_t> (*located.announcedSize);

        if (size > maxTransferBytes)
            return fail (TransferProblem::tooLarge);

        const auto dataEnd = located.dataStart + static_cast<std::size_t> (size);

        if (answer.size() < dataEnd)
        {
            const auto arrived = answer.size() - located.dataStart;
            answer.resize (dataEnd);

            const auto read = readData (answer.data() + located.dataStart + arrived, size - arrived,
                                        transferTimeoutMs (size), idleTimeoutMs, arrived, size);

            if (read != Collected::complete)
                return fail (read == Collected::cancelled ? TransferProblem::cancelled : TransferProblem::failed);
        }
        else
        {
            reportProgress (size, size, true);
        }

        FinalResult result (dataEnd);
        collectAnswer (answer, std::ref (result), resultTimeoutMs, resultTimeoutMs, idleTimeoutMs);
        return result.code == ResultCode::ok || fail (TransferProblem::failed);
    }

    // No count: the text ends at the first result line after the CONNECT line.
    FinalResult result (located.dataStart);
    collectAnswer (answer, std::ref (result), idleTimeoutMs, transferTimeoutMs (maxBytesInFlight), idleTimeoutMs);
    reportProgress (answer.size() - located.dataStart, 0, true);

    return result.code == ResultCode::ok || fail (TransferProblem::failed);
}

bool SerialPortDriver::readFileData (int handle, juce::MemoryBlock& destination)
{
    transferProblem = TransferProblem::none;
    sendCommand (commandLine ("AT+FSREAD=", std::to_string (handle)));

    std::string head;
    ConnectAnswer start;
    collectAnswer (head, std::ref (start), firstByteTimeoutMs, resultTimeoutMs, idleTimeoutMs);

    if (! start.connected())
        return fail (TransferProblem::failed);

    const auto count = parseConnectCount (start.connectLine);   // may throw std::out_of_range
    if (! count.has_value() || *count < 0)
        return fail (TransferProblem::failed);

    const auto size = static_cast<uint64_t> (*count);

    // Checked before anything is allocated: a garbled count must not take the
    // machine's memory.
    if (size > maxTransferBytes)
        return fail (TransferProblem::tooLarge);

    destination.setSize (static_cast<size_t> (size), false);
    auto* data = static_cast<char*> (destination.getData());

    // What came with the CONNECT line is the start of the data; the data
    // arrives at the line rate (a megabyte takes a minute and a half) and is
    // taken as it comes until every announced byte is in.
    const auto arrived = std::min<uint64_t> (head.size() - start.dataStart, size);
    if (arrived > 0)
        std::memcpy (data, head.data() + start.dataStart, static_cast<size_t> (arrived));

    if (arrived == size)
        reportProgress (size, size, true);   // it all came with the CONNECT line

    const auto read = readData (data + arrived, size - arrived, transferTimeoutMs (size), idleTimeoutMs, arrived, size);

    if (read != Collected::complete)
        return fail (read == Collected::cancelled ? TransferProblem::cancelled : TransferProblem::failed);

    // Then the final result, which may already have come with the head.
    std::string tail = head.substr (std::min<std::size_t> (head.size(), start.dataStart + static_cast<std::size_t> (size)));
    FinalResult result;
    collectAnswer (tail, std::ref (result), resultTimeoutMs, resultTimeoutMs, idleTimeoutMs);

    return result.code == ResultCode::ok || fail (TransferProblem::failed);
}

bool SerialPortDriver::writeFile (int handle, const std::string& text, std::string& answer)
{
    transferProblem = TransferProblem::none;
    sendCommand (commandLine ("AT+FSWRITE=", std::to_string (handle) + "," + std::to_string (text.size())));

    // The text goes out once the device has said CONNECT. A device that has
    // refused, or not answered, would take the text for command lines, and its
    // last, unterminated line would spoil the close command that follows.
    answer.clear();
    ConnectAnswer start;
    collectAnswer (answer, std::ref (start), firstByteTimeoutMs, resultTimeoutMs, idleTimeoutMs);

    if (! start.connected())
        return fail (TransferProblem::failed);

    const auto sent = writeData (text.data(), text.size());

    if (! sent && transferProblem == TransferProblem::cancelled)
    {
        // The close command that follows reaches the device as a command only
        // once it has given up on the missing bytes.
        FinalResult abandoned (start.dataStart);
        const auto waitMs = abandonedWriteWaitMs (text.size());
        collectAnswer (answer, std::ref (abandoned), waitMs, waitMs, idleTimeoutMs);
        return false;
    }

    sp::sleepMs (devicepauses::afterTextMs);

    if (! sent)
        return fail (TransferProblem::failed);

    FinalResult result (start.dataStart);
    collectAnswer (answer, std::ref (result), transferTimeoutMs (std::min<uint64_t> (text.size(), maxBytesInFlight)),
                   transferTimeoutMs (std::min<uint64_t> (text.size(), maxBytesInFlight)), idleTimeoutMs);

    return result.code == ResultCode::ok || fail (TransferProblem::failed);
}

bool SerialPortDriver::writeFileData (int handle, const void* data, uint32_t count, std::string& answer)
{
    transferProblem = TransferProblem::none;
    sendCommand (commandLine ("AT+FSWRITE=", std::to_string (handle) + "," + std::to_string (count)));

    std::string reply;
    ConnectAnswer start;
    collectAnswer (reply, std::ref (start), firstByteTimeoutMs, resultTimeoutMs, idleTimeoutMs);

    if (! start.connected())
        return fail (TransferProblem::failed);   // nothing is sent

    sp::sleepMs (devicepauses::beforeBinaryDataMs);

    if (! writeData (static_cast<const char*> (data), count))
    {
        if (transferProblem == TransferProblem::cancelled)
        {
            // As for a text write: the device's ERROR for the missing bytes first.
            answer = reply.substr (start.dataStart);
            FinalResult abandoned;
            const auto waitMs = abandonedWriteWaitMs (count);
            collectAnswer (answer, std::ref (abandoned), waitMs, waitMs, idleTimeoutMs);
            return false;
        }

        return fail (TransferProblem::failed);
    }

    sp::sleepMs (devicepauses::afterBinaryDataMs);

    // What came after the CONNECT line belongs to the final answer: for an
    // empty file the device answers OK at once.
    answer = reply.substr (start.dataStart);

    FinalResult result;
    const auto resultMs = transferTimeoutMs (std::min<uint64_t> (count, maxBytesInFlight));
    collectAnswer (answer, std::ref (result), resultMs, resultMs, idleTimeoutMs);

    return result.code == ResultCode::ok || fail (TransferProblem::failed);
}

bool SerialPortDriver::closeFile (int handle, std::string& answer)
{
    sendCommand (commandLine ("AT+FSCLOSE=", std::to_string (handle)));

    answer.clear();
    FinalResult result;
    collectAnswer (answer, std::ref (result), firstByteTimeoutMs, resultTimeoutMs, idleTimeoutMs);

    return ! answer.empty();
}

bool SerialPortDriver::closeFile (int handle)
{
    std::string answer;
    return closeFile (handle, answer);
}
