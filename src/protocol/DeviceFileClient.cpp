// A whole file moves in one command. Opens are answered "+FSOPEN: <handle>"
// and "OK"; reads with "CONNECT <n>", the n bytes of the file and "OK";
// writes with "CONNECT", after which the device takes the announced number of
// bytes and answers "OK" (or "ERROR"). Any answer may be preceded by a stray
// line (an unsolicited result, noise), and may come later than the pause
// after its command: each answer is collected until its own final result.
//
// Before every command line, whatever is still queued from the device is
// thrown away, so that only what follows a command is taken for its answer.
// A device with its echo on (as a modem has it by default) first sends the
// command line back; that echo is taken off the answer before anything looks
// at it, here in the collector and nowhere else: a file name holding
// "+FSOPEN: 7" must not give a handle, and a port that gives back only what it
// was sent (a loopback plug) has not answered.

#include "DeviceFileClient.h"

#include "AnswerLines.h"
#include "AnswerParsing.h"
#include "DevicePauses.h"
#include "TransferLimits.h"

#include <serial/Deadline.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace vx40::protocol
{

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

    // Waited beyond the device's data time-out before a command goes to a
    // device that said nothing: its clock starts at the last byte it got,
    // which is not ours, and comes after what the line still held when the
    // rest was thrown away (an adapter's chip a few hundred bytes; a
    // pseudo-terminal's line discipline up to 4 KB, a third of a second).
    constexpr uint32_t dataTimeoutMarginMs = 700;

    // The most a serial link keeps in flight in its buffers after the last
    // write has been handed over; the final answer comes after those bytes.
    constexpr uint64_t maxBytesInFlight = 64 * 1024;

    // Progress is reported no more often than this (and once at the end).
    constexpr auto progressInterval = std::chrono::milliseconds (50);

    // Written data goes to the port in pieces of about 90 ms of line time, so
    // that progress moves and a cancel is honoured soon.
    constexpr std::size_t writePieceBytes = 1024;

    // File data is taken in pieces of about this size as it gathers, rather
    // than waking for the few bytes a line at 115200 baud brings at a time.
    constexpr uint64_t dataGatherBytes = 1024;

    /** Time for n bytes at the line rate, twice over, plus a second for the device. */
    uint32_t transferTimeoutMs (uint64_t byteCount)
    {
        const auto ms = 1000 + 2 * byteCount * 1000 / lineBytesPerSecond;
        return static_cast<uint32_t> (std::min<uint64_t> (ms, UINT32_MAX));
    }

    /** The port takes n bytes within a millisecond each, and two more: far slower
        than the line, so only a stalled port misses it. */
    std::chrono::milliseconds writeTimeout (std::size_t byteCount)
    {
        return std::chrono::milliseconds (byteCount + 2);
    }

    /** Takes the echo of `command` off the start of `answer` as soon as it can
        tell whether there is one; true once nothing of it is awaited any more. */
    bool dropEcho (std::string& answer, std::string& command)
    {
        if (command.empty())
            return true;

        const auto length = echoLength (answer, command);

        if (! length.has_value())
            return false;

        answer.erase (0, *length);
        command.clear();
        return true;
    }

    /** Where the frame of a result line that starts at `lineStart` begins: at
        the line end before it ("\r\n", or a lone "\n"), when there is one. What
        comes before the frame is what came before the result. */
    std::size_t resultFrameStart (std::string_view text, std::size_t lineStart)
    {
        auto start = lineStart;

        if (start > 0 && text[start - 1] == '\n')
        {
            --start;

            if (start > 0 && text[start - 1] == '\r')
                --start;
        }

        return start;
    }

    /** Completion of an answer that ends with a result code: the first line that
        is exactly "OK" or "ERROR". */
    struct FinalResult
    {
        bool operator() (const std::string& answer)
        {
            for (;;)
            {
                const auto start = lines.position();
                const auto line = lines.next (answer);

                if (! line.has_value())
                    return false;

                code = resultCodeOf (*line);

                if (code != ResultCode::none)
                {
                    resultLineStart = start;
                    resultLineEnd = lines.position();
                    return true;
                }
            }
        }

        AnswerLineReader lines;
        ResultCode code = ResultCode::none;
        std::size_t resultLineStart = 0;
        std::size_t resultLineEnd = 0;   // after its line end
    };

    /** True when the last line of a read's data and what followed it (as far as
        `tailEnd`) is a result line whose frame (the line end before it, the line
        and its own line end) starts inside the counted data: the data stopped
        short, and the result that followed it filled up the count. A device
        sends its result after the file, never inside it. */
    bool resultFilledTheCount (const std::string& data, const std::string& tail, std::size_t tailEnd)
    {
        // The longest frame, "\r\nERROR\r\n", fits into what is looked at of the data.
        constexpr std::size_t dataLookedAt = 16;
        const auto fromData = std::min (data.size(), dataLookedAt);
        const auto edge = data.substr (data.size() - fromData) + tail.substr (0, tailEnd);

        if (edge.empty() || edge.back() != '\n')
            return false;

        std::string_view line (edge.data(), edge.size() - 1);
        if (! line.empty() && line.back() == '\r')
            line.remove_suffix (1);

        const auto lineEndBefore = line.rfind ('\n');
        const auto lineStart = lineEndBefore == std::string_view::npos ? 0 : lineEndBefore + 1;

        if (resultCodeOf (line.substr (lineStart)) == ResultCode::none)
            return false;

        return resultFrameStart (edge, lineStart) < fromData;
    }

    /** Completion of the answer to AT+FSOPEN: the handle line, then "OK"; or
        "ERROR". An "OK" before any handle line is a stray one. */
    struct OpenResponse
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
            while (const auto line = lines.next (answer))
            {
                if (line->find ("CONNECT") != std::string_view::npos)
                {
                    connectLine = std::string (*line);
                    dataStart = lines.position();
                    return true;
                }

                if (resultCodeOf (*line) == ResultCode::error)
                    return true;
            }

            return false;
        }

        bool connected() const   { return ! connectLine.empty(); }

        AnswerLineReader lines;
        std::string connectLine;
        std::size_t dataStart = 0;
    };

    /** Completion of the answer to an information command (AT+GMI...): its
        text line, then "OK"; or "ERROR". An "OK" before any text is a stray
        one. Unsolicited lines ("RING") come before an answer, never inside
        it: the text is the last line before the OK, unless a line carries the
        command's own name ("+GMI: Orvek"), which is the answer wherever it is. */
    struct InformationResponse
    {
        explicit InformationResponse (std::string commandName) : named (std::move (commandName) + ":") {}

        bool operator() (const std::string& answer)
        {
            while (const auto line = lines.next (answer))
            {
                code = resultCodeOf (*line);

                if (code == ResultCode::error)
                    return true;

                if (code == ResultCode::ok)
                {
                    if (sawText)
                        return true;

                    continue;
                }

                const auto value = trimmed (*line);

                if (value.empty() || (sawNamedLine && value.substr (0, named.size()) != named))
                    continue;

                sawNamedLine = value.substr (0, named.size()) == named;
                text = std::string (sawNamedLine ? trimmed (value.substr (named.size())) : value);
                sawText = true;   // "+GMI:" alone is an answer too: an empty one
            }

            return false;
        }

        static std::string_view trimmed (std::string_view s)
        {
            while (! s.empty() && (s.front() == ' ' || s.front() == '\t'))
                s.remove_prefix (1);

            while (! s.empty() && (s.back() == ' ' || s.back() == '\t'))
                s.remove_suffix (1);

            return s;
        }

        const std::string named;
        AnswerLineReader lines;
        ResultCode code = ResultCode::none;
        std::string text;
        bool sawText = false;
        bool sawNamedLine = false;
    };

    /** ConnectAnswer that also tells a refusal from silence. */
    struct RefusableStart : ConnectAnswer
    {
        bool operator() (const std::string& answer)
        {
            const auto done = ConnectAnswer::operator() (answer);
            refused = done && ! connected();
            return done;
        }

        bool refused = false;
    };
}

DeviceFileClient::DeviceFileClient (serial::SerialPort& p, serial::Clock& c)
    : port (p), clock (c)
{
}

//==============================================================================
int DeviceFileClient::openFile (const std::string& fileName, OpenMode mode)
{
    const auto forWriting = mode == OpenMode::writing;
    writeAbandoned = false;   // only a close looks after a stopped write
    sendCommand ("AT+FSOPEN=" + fileName + (forWriting ? ",1" : ",2"),
                 pauses::afterCommandMs + (forWriting ? pauses::openForWritingExtraMs : 0));

    std::string answer;
    OpenResponse open;
    collectAnswer (answer, std::ref (open), firstByteTimeoutMs, resultTimeoutMs);

    if (answer.empty())
    {
        openAnswer = OpenAnswer::unanswered;
        return -1;
    }

    if (open.code == ResultCode::error)
    {
        openAnswer = OpenAnswer::refused;
        return -1;
    }

    // A handle whose "OK" never came is still used: the file is open on the
    // device, and only a caller that has its handle closes it again.
    const auto handle = open.sawHandleLine ? parseOpenHandle (answer) : -1;
    openAnswer = handle < 0 ? OpenAnswer::noHandle : OpenAnswer::opened;
    return handle;
}

bool DeviceFileClient::readFile (int handle, Content content, std::string& bytes)
{
    transferProblem = TransferProblem::none;
    readFailure = ReadFailure::none;
    writeAbandoned = false;
    bytes.clear();
    sendCommand ("AT+FSREAD=" + std::to_string (handle), pauses::afterCommandMs);

    // First the "CONNECT <n>" line (or a refusal)...
    std::string answer;
    RefusableStart start;
    const auto started = collectAnswer (answer, std::ref (start), firstByteTimeoutMs, resultTimeoutMs);

    if (! start.connected())
    {
        // ERROR, or no answer: there is no file at all.
        return failRead (started == Collected::lineGone ? ReadFailure::cut
                       : start.refused                  ? ReadFailure::refused
                       : answer.empty()                 ? ReadFailure::noAnswer
                                                        : ReadFailure::noConnect);
    }

    const auto count = parseConnectCount (start.connectLine);

    if (! count.has_value())
    {
        if (content == Content::binary)
            return failRead (ReadFailure::noCount);   // a gong's length cannot be told from its bytes

        // A text without a count ends at the first result line after the CONNECT
        // line. The device frames that line as every result, "\r\nOK\r\n": the
        // line end before "OK" is the frame's, not the file's (a list read back
        // must equal the list written, with or without a line end of its own).
        FinalResult result;
        std::string text = answer.substr (start.dataStart);
        collectAnswer (text, std::ref (result), idleTimeoutMs, transferTimeoutMs (maxBytesInFlight));

        if (result.code != ResultCode::ok)
            return failRead (result.code == ResultCode::error ? ReadFailure::refused : ReadFailure::cut);

        bytes = text.substr (0, resultFrameStart (text, result.resultLineStart));
        reportProgress (bytes.size(), 0, true);
        return true;
    }

    if (content == Content::binary && *count > static_cast<uint64_t> (INT_MAX))
        throw std::out_of_range ("CONNECT count does not fit into an int");

    // Checked before anything is allocated: a garbled count must not take the
    // machine's memory.
    if (*count > maxTransferBytes)
        return fail (TransferProblem::tooLarge);

    // ...then the announced bytes, as they arrive (a megabyte takes a minute and
    // a half at the line rate). An answer that stops short is a failed read: a
    // cut file must never look complete.
    const auto size = *count;
    bytes.resize (static_cast<std::size_t> (size));

    const auto arrived = std::min<uint64_t> (answer.size() - start.dataStart, size);
    if (arrived > 0)
        std::memcpy (bytes.data(), answer.data() + start.dataStart, static_cast<std::size_t> (arrived));

    if (arrived == size)
        reportProgress (size, size, true);   // it all came with the CONNECT line

    const auto read = readData (bytes.data() + arrived, size - arrived, arrived, size);

    if (read != Collected::complete)
    {
        bytes.clear();
        return read == Collected::cancelled ? fail (TransferProblem::cancelled) : failRead (ReadFailure::cut);
    }

    // Every announced byte is here: the file is whole, and only the device
    // itself can still take it back, with an ERROR after the data (a flash read
    // that failed under way), which it sends within the time any final result
    // comes in. A final OK that is missing or comes later than that says
    // nothing the count has not; neither does a line that goes away now, as no
    // ERROR can come over it any more. The result may already have come with
    // the head of the answer.
    //
    // Unless the count was filled up by the result itself: a device whose data
    // stops a few bytes short sends its "\r\nOK\r\n" all the same, and those
    // bytes are taken for the rest of the file, with no OK after them.
    std::string tail = answer.substr (std::min<std::size_t> (answer.size(), start.dataStart + static_cast<std::size_t> (size)));
    FinalResult result;
    collectAnswer (tail, std::ref (result), resultTimeoutMs, resultTimeoutMs);

    const auto tailEnd = result.code == ResultCode::none ? tail.size() : result.resultLineEnd;

    if (result.code == ResultCode::error || resultFilledTheCount (bytes, tail, tailEnd))
    {
        bytes.clear();
        return failRead (result.code == ResultCode::error ? ReadFailure::refused : ReadFailure::cut);
    }

    return true;
}

bool DeviceFileClient::writeFile (int handle, Content content, const std::string& bytes)
{
    transferProblem = TransferProblem::none;
    writeFailure = WriteFailure::none;
    writeAbandoned = false;
    handedOver = 0;
    sentReported = 0;
    const auto count = static_cast<uint64_t> (bytes.size());

    sendCommand ("AT+FSWRITE=" + std::to_string (handle) + "," + std::to_string (bytes.size()),
                 pauses::afterCommandMs);

    // The data goes out once the device has said CONNECT. A device that has
    // refused, or not answered, would take it for command lines, and its last,
    // unterminated line would spoil the close command that follows.
    std::string answer;
    RefusableStart start;
    const auto started = collectAnswer (answer, std::ref (start), firstByteTimeoutMs, resultTimeoutMs);

    if (! start.connected())
    {
        const auto failure = started == Collected::lineGone ? WriteFailure::lineGone
                           : start.refused                  ? WriteFailure::refused
                           : answer.empty()                 ? WriteFailure::noAnswer
                                                            : WriteFailure::noConnect;
        return failWrite (failure, count);
    }

    // What came after the CONNECT line belongs to the final answer: for an
    // empty file the device answers OK at once.
    answer.erase (0, start.dataStart);

    const auto binary = content == Content::binary;
    pause (binary ? pauses::beforeBinaryDataMs : pauses::beforeTextMs);

    if (! writeData (bytes.data(), count))
    {
        if (transferProblem == TransferProblem::cancelled)
        {
            abandonWrite (answer, count);
            return false;
        }

        return failWrite (lineHasGone() ? WriteFailure::lineGone : WriteFailure::portStalled, count);
    }

    pauseWhileSending (binary ? pauses::afterBinaryDataMs : pauses::afterTextMs, count);

    FinalResult result;
    // A network port's server holds more than a local line: its buffers'
    // line time comes on top (0 for a local port).
    const auto resultMs = transferTimeoutMs (std::min<uint64_t> (count, maxBytesInFlight + port.bytesPossiblyBeyondSight()));
    const auto finished = collectAnswer (answer, std::ref (result), resultMs, resultMs);

    if (result.code != ResultCode::ok)
    {
        const auto failure = result.code == ResultCode::error  ? WriteFailure::refused
                           : finished == Collected::lineGone   ? WriteFailure::lineGone
                                                               : WriteFailure::noAnswer;
        return failWrite (failure, count);
    }

    reportProgress (count, count, true);   // the device has every byte
    return true;
}

bool DeviceFileClient::closeFile (int handle)
{
    const auto afterStoppedWrite = std::exchange (writeAbandoned, false);

    if (sendClose (handle))
        return true;

    if (! afterStoppedWrite)
        return false;

    // Unanswered after a stopped write: a device that gives up later than 3 s
    // may have taken the close for data and started its wait anew. The close
    // goes once more when it has given up again: at its ERROR, or, from one
    // that says nothing, after twice the usual time.
    std::string late;
    awaitDataTimeout (late, commandSentAt + std::chrono::milliseconds (2 * deviceDataTimeoutMs + dataTimeoutMarginMs));
    return sendClose (handle);
}

bool DeviceFileClient::sendClose (int handle)
{
    sendCommand ("AT+FSCLOSE=" + std::to_string (handle), pauses::afterCommandMs);

    std::string answer;
    FinalResult result;
    collectAnswer (answer, std::ref (result), firstByteTimeoutMs, resultTimeoutMs);

    return ! answer.empty();
}

DeviceFileClient::InformationAnswer DeviceFileClient::askInformation (const std::string& command, std::string& text)
{
    text.clear();
    writeAbandoned = false;
    sendCommand (command, pauses::afterCommandMs);

    // "AT+GMI" answers "+GMI: ..." when it names itself.
    const auto name = command.rfind ("AT", 0) == 0 ? command.substr (2) : command;

    std::string answer;
    InformationResponse response (name);
    const auto collected = collectAnswer (answer, std::ref (response), firstByteTimeoutMs, resultTimeoutMs);

    if (answer.empty())
        return InformationAnswer::unanswered;

    if (response.code == ResultCode::error)
        return InformationAnswer::refused;

    if (collected != Collected::complete)
        return InformationAnswer::noResult;

    text = response.text;
    return InformationAnswer::answered;
}

//==============================================================================
void DeviceFileClient::pause (uint32_t milliseconds)
{
    if (milliseconds == 0)
        return;

    clock.sleepFor (std::chrono::milliseconds (milliseconds));
    paused += std::chrono::milliseconds (milliseconds);
}

void DeviceFileClient::sendCommand (const std::string& command, uint32_t pauseMs)
{
    const auto line = command + "\r\n";
    port.discardInput();
    commandToEcho = command;
    port.write (line.data(), line.size(), writeTimeout (line.size()));
    commandSentAt = clock.now();
    pause (pauseMs);
}

bool DeviceFileClient::takeArrived (std::string& answer)
{
    char buffer[4096];

    for (;;)
    {
        std::size_t received = 0;

        if (! port.read (buffer, sizeof (buffer), received))
            return false;

        if (received == 0)
            return true;

        answer.append (buffer, received);

        if (answer.size() > maxTransferBytes)
            return true;   // the caller sees the overflow
    }
}

DeviceFileClient::Collected DeviceFileClient::collectAnswer (std::string& answer,
                                                             const std::function<bool (const std::string&)>& isComplete,
                                                             uint32_t firstByteMs, uint32_t completeMs)
{
    auto deadline = serial::Deadline::after (firstByteMs, clock);
    bool anyArrived = false;

    // The first answer after a command may open with its echo. The echo is the
    // command's own bytes coming back: it is no answer, and starts no deadline.
    auto echo = std::exchange (commandToEcho, std::string());

    // Bytes that end up no more than (a start of) the echo are no answer either.
    const auto ended = [&answer, &echo] (Collected how)
    {
        if (! echo.empty())
            answer.clear();

        return how;
    };

    if (! answer.empty() && isComplete (answer))
        return Collected::complete;   // it came with an earlier part of the answer

    for (;;)
    {
        // What came before the line went is looked at first: an answer that
        // was complete by then is complete.
        const auto sizeBefore = answer.size();
        const auto lineThere = takeArrived (answer);

        if (answer.size() > maxTransferBytes)
            return ended (Collected::overflow);   // a device that never ends its answer

        if (answer.size() > sizeBefore && dropEcho (answer, echo) && ! answer.empty())
        {
            if (! anyArrived)
                deadline = serial::Deadline::after (completeMs, clock);

            anyArrived = true;

            if (isComplete (answer))
                return Collected::complete;
        }

        if (! lineThere)
            return ended (Collected::lineGone);

        if (deadline.hasExpired())
            return ended (Collected::timedOut);

        const auto waitMs = anyArrived ? std::min (deadline.millisecondsLeft(), idleTimeoutMs) : deadline.millisecondsLeft();

        switch (port.waitForBytes (1, std::chrono::milliseconds (waitMs)))
        {
            case serial::WaitResult::dataReady: break;
            case serial::WaitResult::gone:      return ended (Collected::lineGone);
            case serial::WaitResult::timedOut:
                if (deadline.hasExpired() || anyArrived)
                    return ended (Collected::timedOut);   // past the deadline, or idle for too long
                break;
        }
    }
}

DeviceFileClient::Collected DeviceFileClient::readData (char* destination, uint64_t count,
                                                        uint64_t doneBefore, uint64_t expected)
{
    const auto deadline = serial::Deadline::after (transferTimeoutMs (expected), clock);
    uint64_t done = 0;

    while (done < count)
    {
        if (cancelRequested())
            return Collected::cancelled;

        const auto room = static_cast<std::size_t> (std::min<uint64_t> (count - done, 1u << 20));
        std::size_t received = 0;

        if (! port.read (destination + done, room, received))
            return Collected::lineGone;

        done += received;

        if (received > 0)
            reportProgress (doneBefore + done, expected, done == count);

        if (done == count)
            break;

        if (deadline.hasExpired())
            return Collected::timedOut;

        const auto gather = static_cast<std::size_t> (std::min<uint64_t> (count - done, dataGatherBytes));
        const auto waitMs = std::min (deadline.millisecondsLeft(), idleTimeoutMs);

        switch (port.waitForBytes (gather, std::chrono::milliseconds (waitMs)))
        {
            case serial::WaitResult::dataReady: break;
            case serial::WaitResult::gone:      return Collected::lineGone;
            case serial::WaitResult::timedOut:  return Collected::timedOut;
        }
    }

    return Collected::complete;
}

// The monitor's cancel flag is honoured between pieces: the write then fails
// with TransferProblem::cancelled, the device still waiting for the rest.
bool DeviceFileClient::writeData (const char* data, uint64_t count)
{
    reportProgress (0, count, true);

    // A network server may stop reading until it has put its own buffer on
    // the line (ser2net about 120 KB: ten seconds at 115200 baud), and its
    // port takes nothing meanwhile. Such a port's stall counts as stopped
    // only after the line time of what it may hold; a local port's at once.
    const auto beyondSight = port.bytesPossiblyBeyondSight();
    const auto serverStall = std::chrono::milliseconds (beyondSight == 0 ? 0 : transferTimeoutMs (beyondSight));

    while (handedOver < count)
    {
        if (cancelRequested())
            return fail (TransferProblem::cancelled);

        const auto piece = static_cast<std::size_t> (std::min<uint64_t> (count - handedOver, writePieceBytes));

        if (! port.write (data + handedOver, piece, writeTimeout (piece) + serverStall))
            return fail (TransferProblem::failed);

        handedOver += piece;
        reportSent (count, false);
    }

    return true;
}

// The pause after the data runs while its last bytes still leave the port (a
// USB adapter's driver holds a few KB, a third of a second at 115200 baud):
// progress follows them instead of standing at 100 % meanwhile.
void DeviceFileClient::pauseWhileSending (uint32_t milliseconds, uint64_t count)
{
    constexpr uint32_t sliceMs = 50;
    const auto end = serial::Deadline::after (milliseconds, clock);

    for (auto left = end.millisecondsLeft(); left > 0; left = end.millisecondsLeft())
    {
        clock.sleepFor (std::chrono::milliseconds (std::min (left, sliceMs)));
        reportSent (count, false);
    }

    paused += std::chrono::milliseconds (milliseconds);
}

/** Progress of a write: what was handed over, less what the OS still holds. */
void DeviceFileClient::reportSent (uint64_t count, bool force)
{
    const auto held = std::min<uint64_t> (port.bytesNotYetSent(), handedOver);
    const auto before = sentReported;
    sentReported = std::max (sentReported, handedOver - held);

    if (sentReported != before || force)
        reportProgress (sentReported, count, force || sentReported == count);
}

/** A write that failed, and how: its progress says once more how far it got,
    which is what the caller tells. */
bool DeviceFileClient::failWrite (WriteFailure failure, uint64_t count)
{
    writeFailure = failure;

    if (handedOver > 0)
        reportSent (count, true);

    return fail (TransferProblem::failed);
}

/** A read that failed, and how. */
bool DeviceFileClient::failRead (ReadFailure failure)
{
    readFailure = failure;
    return fail (TransferProblem::failed);
}

/** After a write the port did not take: whether the line itself went. What
    the device sent before it went is read and dropped on the way. */
bool DeviceFileClient::lineHasGone()
{
    char buffer[1024];

    for (int i = 0; i < 64; ++i)
    {
        std::size_t received = 0;

        if (! port.read (buffer, sizeof (buffer), received))
            return true;

        if (received == 0)
            break;
    }

    return port.waitForBytes (1, std::chrono::milliseconds (0)) == serial::WaitResult::gone;
}

// A stopped write stops at once: nothing more is handed over, and what the
// operating system still holds for the port is thrown away (at 115200 baud a
// USB adapter's few KB take a third of a second, a pseudo-terminal's far
// more). The device then waits for the rest in vain until its own data
// time-out after the last byte it got, and takes a command line only after
// that: the close that follows must not go before.
void DeviceFileClient::abandonWrite (std::string& answer, uint64_t count)
{
    reportSent (count, true);   // how far it got, before the held bytes are dropped
    port.discardOutput();

    if (transferMonitor.onWriteStopped != nullptr)
        transferMonitor.onWriteStopped();

    // A port that could not throw them away still sends what it holds: the
    // last byte goes when it is empty (bounded by the time those bytes take).
    const auto drained = serial::Deadline::after (transferTimeoutMs (port.bytesNotYetSent()), clock);

    while (port.bytesNotYetSent() > 0 && ! drained.hasExpired())
        clock.sleepFor (std::chrono::milliseconds (10));

    awaitDataTimeout (answer, clock.now() + std::chrono::milliseconds (deviceDataTimeoutMs + dataTimeoutMarginMs));
    writeAbandoned = true;
}

// Waits until a device has given up on write data that stopped coming: its
// ERROR, when it sends one, or `givenUp` (its data time-out after the last
// byte, and a margin). Either way it takes command lines from then on.
void DeviceFileClient::awaitDataTimeout (std::string& answer, serial::Clock::TimePoint givenUp)
{
    FinalResult abandoned;

    // (A stray line that is no result ends one wait early: the next goes on.)
    for (;;)
    {
        const auto waitMs = std::chrono::ceil<std::chrono::milliseconds> (givenUp - clock.now()).count();

        if (waitMs <= 0 || abandoned.code != ResultCode::none)
            return;

        if (collectAnswer (answer, std::ref (abandoned), static_cast<uint32_t> (waitMs), static_cast<uint32_t> (waitMs))
                != Collected::timedOut)
            return;
    }
}

void DeviceFileClient::reportProgress (uint64_t done, uint64_t expected, bool force)
{
    if (! transferMonitor.onProgress)
        return;

    const auto now = clock.now();

    if (! force && now - lastProgressReport < progressInterval)
        return;

    lastProgressReport = now;
    transferMonitor.onProgress (done, expected);
}

bool DeviceFileClient::cancelRequested() const
{
    return transferMonitor.cancelRequested != nullptr && transferMonitor.cancelRequested->load();
}

bool DeviceFileClient::fail (TransferProblem problem)
{
    transferProblem = problem;
    return false;
}

} // namespace vx40::protocol
