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
#include <string_view>
#include <utility>

namespace vx40::protocol
{

namespace
{
    // A device that has not started to answer a second after the pause is not
    // going to (a wrong port, a silent device); once it has started, its final
    // result comes within two seconds.
    constexpr std::chrono::milliseconds firstByteTimeout { 1000 };
    constexpr std::chrono::milliseconds resultTimeout { 2000 };

    // A transfer that stops for this long has stopped for good (unplugged
    // cable, a device that lost track).
    constexpr std::chrono::milliseconds idleTimeout { 2000 };

    // A device whose write data stops for this long gives up on the write: it
    // answers ERROR and takes command lines again. Until then it takes every
    // byte it gets for data, a close command too.
    constexpr std::chrono::milliseconds deviceDataTimeout { 3000 };

    // Waited beyond the device's data time-out before a command goes to a
    // device that said nothing: its clock starts at the last byte it got,
    // which is not ours, and comes after what the line still held when the
    // rest was thrown away (an adapter's chip a few hundred bytes; a
    // pseudo-terminal's line discipline up to 4 KB, a third of a second).
    constexpr std::chrono::milliseconds dataTimeoutMargin { 700 };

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

    // A file's data is taken from the port in pieces of at most this size.
    constexpr std::size_t dataPieceBytes = 64 * 1024;

    // A file's buffer doubles with what arrives up to this size; past it, the
    // data has shown that it comes, and the buffer takes the rest of the
    // announced size at once: at most the file's size and this much again
    // are held while it is read, never twice the file.
    constexpr std::size_t stepwiseGrowthBytes = 2 * 1024 * 1024;

    /** Time for n bytes at the line rate, twice over, plus a second for the device. */
    constexpr std::chrono::milliseconds transferTimeout (uint64_t byteCount)
    {
        constexpr uint64_t ceiling = uint64_t { 1 } << 40;
        return std::chrono::milliseconds (1000 + 2 * std::min (byteCount, ceiling) * 1000 / lineBytesPerSecond);
    }

    // A list read without a count ends at its result line, within the time
    // of the bytes a link holds in flight: it can be no longer than the line
    // carries in that time.
    constexpr std::size_t uncountedTextBudget = static_cast<std::size_t> (
        lineBytesPerSecond * static_cast<uint64_t> (transferTimeout (maxBytesInFlight).count()) / 1000) + maxAnswerBytes;

    /** Makes room in `bytes` for `incoming` more of a file of `size` bytes. */
    void growFor (std::string& bytes, uint64_t size, std::size_t incoming)
    {
        const auto needed = bytes.size() + incoming;

        if (needed <= bytes.capacity())
            return;

        const auto whole = static_cast<std::size_t> (size);
        const auto doubled = std::max<std::size_t> (needed, 2 * bytes.capacity());
        bytes.reserve (doubled <= stepwiseGrowthBytes ? std::min (doubled, whole) : whole);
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

    /** A read that failed (TransferProblem::failed), and how. */
    DeviceFileClient::ReadResult failedRead (DeviceFileClient::ReadFailure failure)
    {
        return { DeviceFileClient::TransferProblem::failed, failure, {} };
    }

    /** A read that ended for another reason: a cancel, a count that is too large or no number. */
    DeviceFileClient::ReadResult stoppedRead (DeviceFileClient::TransferProblem problem)
    {
        return { problem, DeviceFileClient::ReadFailure::none, {} };
    }
}

DeviceFileClient::DeviceFileClient (serial::SerialPort& p, serial::Clock& c)
    : port (p), clock (c)
{
}

//==============================================================================
DeviceFileClient::OpenResult DeviceFileClient::openFile (const std::string& fileName, OpenMode mode)
{
    const auto forWriting = mode == OpenMode::writing;
    writeAbandoned = false;   // only a close looks after a stopped write
    sendCommand ("AT+FSOPEN=" + fileName + (forWriting ? ",1" : ",2"),
                 std::chrono::milliseconds (pauses::afterCommandMs + (forWriting ? pauses::openForWritingExtraMs : 0)));

    std::string answer;
    OpenResponse open;
    const auto collected = collectAnswer (answer, std::ref (open), firstByteTimeout, resultTimeout, maxAnswerBytes);

    if (answer.empty())
        return { OpenAnswer::unanswered };

    if (collected == Collected::tooLong || collected == Collected::tooSlow)
        return { collected == Collected::tooLong ? OpenAnswer::tooLong : OpenAnswer::tooSlow };

    if (open.code == ResultCode::error)
        return { OpenAnswer::refused };

    if (! open.sawHandleLine)
        return { OpenAnswer::noHandle };

    // A handle whose "OK" never came is still used: the file is open on the
    // device, and only a caller that has its handle closes it again.
    const auto handle = parseOpenHandle (answer);

    switch (handle.kind)
    {
        case OpenHandle::Kind::handle:   return { OpenAnswer::opened, handle.handle };
        case OpenHandle::Kind::tooLarge: return { OpenAnswer::badHandle };
        case OpenHandle::Kind::none:     break;
    }

    return { OpenAnswer::noHandle };
}

DeviceFileClient::ReadResult DeviceFileClient::readFile (int handle, Content content)
{
    writeAbandoned = false;
    sendCommand ("AT+FSREAD=" + std::to_string (handle), std::chrono::milliseconds (pauses::afterCommandMs));

    // First the "CONNECT <n>" line (or a refusal)...
    std::string answer;
    RefusableStart start;
    const auto started = collectAnswer (answer, std::ref (start), firstByteTimeout, resultTimeout, maxAnswerBytes);

    if (! start.connected())
    {
        // ERROR, or no answer: there is no file at all.
        return failedRead (started == Collected::lineGone ? ReadFailure::cut
                         : start.refused                  ? ReadFailure::refused
                         : started == Collected::tooLong  ? ReadFailure::tooLong
                         : started == Collected::tooSlow  ? ReadFailure::tooSlow
                         : answer.empty()                 ? ReadFailure::noAnswer
                                                          : ReadFailure::noConnect);
    }

    const auto count = parseConnectCount (start.connectLine);

    if (count.kind == ConnectCount::Kind::malformed)
        return stoppedRead (TransferProblem::invalidAnswer);

    if (count.kind == ConnectCount::Kind::none)
    {
        if (content == Content::binary)
            return failedRead (ReadFailure::noCount);   // a gong's length cannot be told from its bytes

        return readUncountedText (answer.substr (start.dataStart));
    }

    // Checked before anything is allocated: a garbled count must not take the
    // machine's memory.
    if (count.bytes > maxTransferBytes)
        return stoppedRead (TransferProblem::tooLarge);

    return readCountedData (answer.substr (start.dataStart), count.bytes);
}

// A text without a count ends at the first result line after the CONNECT
// line. The device frames that line as every result, "\r\nOK\r\n": the line
// end before "OK" is the frame's, not the file's (a list read back must equal
// the list written, with or without a line end of its own). `text` is what
// came after the CONNECT line so far.
DeviceFileClient::ReadResult DeviceFileClient::readUncountedText (std::string text)
{
    FinalResult result;
    const auto collected = collectAnswer (text, std::ref (result), idleTimeout, transferTimeout (maxBytesInFlight),
                                          uncountedTextBudget);

    if (result.code != ResultCode::ok)
        return failedRead (result.code == ResultCode::error ? ReadFailure::refused
                         : collected == Collected::tooLong  ? ReadFailure::tooLong
                         : collected == Collected::tooSlow  ? ReadFailure::tooSlow
                                                            : ReadFailure::cut);

    text.resize (resultFrameStart (text, result.resultLineStart));
    ReadResult read;
    read.bytes = std::move (text);
    reportProgress (read.bytes.size(), 0, true);
    return read;
}

// The announced `size` bytes, as they arrive (a megabyte takes a minute and a
// half at the line rate), after the `head` that came with the CONNECT line.
// An answer that stops short is a failed read: a cut file must never look
// complete.
DeviceFileClient::ReadResult DeviceFileClient::readCountedData (const std::string& head, uint64_t size)
{
    ReadResult read;
    auto& bytes = read.bytes;
    const auto arrived = static_cast<std::size_t> (std::min<uint64_t> (head.size(), size));
    growFor (bytes, size, arrived);
    bytes.assign (head, 0, arrived);

    if (arrived == size)
        reportProgress (size, size, true);   // it all came with the CONNECT line

    const auto data = readData (bytes, size);

    if (data != Collected::complete)
        return data == Collected::cancelled ? stoppedRead (TransferProblem::cancelled)
             : data == Collected::tooSlow   ? failedRead (ReadFailure::tooSlow)
                                            : failedRead (ReadFailure::cut);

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
    //
    // What follows the data is an answer like any other: a device that goes
    // on sending after it has no file to give.
    std::string tail = head.substr (arrived);
    FinalResult result;
    const auto ended = collectAnswer (tail, std::ref (result), resultTimeout, resultTimeout, maxAnswerBytes);

    const auto tailEnd = result.code == ResultCode::none ? tail.size() : result.resultLineEnd;

    if (result.code == ResultCode::error || resultFilledTheCount (bytes, tail, tailEnd) || ended == Collected::tooLong)
        return failedRead (result.code == ResultCode::error ? ReadFailure::refused
                         : ended == Collected::tooLong     ? ReadFailure::tooLong
                                                           : ReadFailure::cut);

    return read;
}

DeviceFileClient::WriteResult DeviceFileClient::writeFile (int handle, Content content, const std::string& bytes)
{
    writeAbandoned = false;
    handedOver = 0;
    sentReported = 0;
    const auto count = static_cast<uint64_t> (bytes.size());

    sendCommand ("AT+FSWRITE=" + std::to_string (handle) + "," + std::to_string (bytes.size()),
                 std::chrono::milliseconds (pauses::afterCommandMs));

    // The data goes out once the device has said CONNECT. A device that has
    // refused, or not answered, would take it for command lines, and its last,
    // unterminated line would spoil the close command that follows.
    std::string answer;
    RefusableStart start;
    const auto started = collectAnswer (answer, std::ref (start), firstByteTimeout, resultTimeout, maxAnswerBytes);

    if (! start.connected())
    {
        const auto failure = started == Collected::lineGone ? WriteFailure::lineGone
                           : start.refused                  ? WriteFailure::refused
                           : started == Collected::tooLong  ? WriteFailure::tooLong
                           : answer.empty()                 ? WriteFailure::noAnswer
                                                            : WriteFailure::noConnect;
        return failWrite (failure, count);
    }

    // What came after the CONNECT line belongs to the final answer: for an
    // empty file the device answers OK at once.
    answer.erase (0, start.dataStart);

    const auto binary = content == Content::binary;
    pause (std::chrono::milliseconds (binary ? pauses::beforeBinaryDataMs : pauses::beforeTextMs));

    const auto sending = writeData (bytes.data(), count);

    if (sending == TransferProblem::cancelled)
    {
        abandonWrite (answer, count);
        return { TransferProblem::cancelled, WriteFailure::none, sentReported };
    }

    if (sending != TransferProblem::none)
        return failWrite (lineHasGone() ? WriteFailure::lineGone : WriteFailure::portStalled, count);

    pauseWhileSending (std::chrono::milliseconds (binary ? pauses::afterBinaryDataMs : pauses::afterTextMs), count);

    FinalResult result;
    // A network port's server holds more than a local line: its buffers'
    // line time comes on top (0 for a local port).
    const auto resultWait = transferTimeout (std::min<uint64_t> (count, maxBytesInFlight + port.bytesPossiblyBeyondSight()));
    const auto finished = collectAnswer (answer, std::ref (result), resultWait, resultWait, maxAnswerBytes);

    if (result.code != ResultCode::ok)
    {
        const auto failure = result.code == ResultCode::error  ? WriteFailure::refused
                           : finished == Collected::lineGone   ? WriteFailure::lineGone
                           : finished == Collected::tooLong    ? WriteFailure::tooLong
                                                               : WriteFailure::noAnswer;
        return failWrite (failure, count);
    }

    reportProgress (count, count, true);   // the device has every byte
    return { TransferProblem::none, WriteFailure::none, sentReported };
}

DeviceFileClient::CloseAnswer DeviceFileClient::closeFile (int handle)
{
    const auto afterStoppedWrite = std::exchange (writeAbandoned, false);
    const auto answer = sendClose (handle);

    if (answer == CloseAnswer::answered || ! afterStoppedWrite)
        return answer;

    // Unanswered after a stopped write: a device that gives up later than 3 s
    // may have taken the close for data and started its wait anew. The close
    // goes once more when it has given up again: at its ERROR, or, from one
    // that says nothing, after twice the usual time.
    std::string late;
    awaitDataTimeout (late, commandSentAt + 2 * deviceDataTimeout + dataTimeoutMargin);
    return sendClose (handle);
}

DeviceFileClient::CloseAnswer DeviceFileClient::sendClose (int handle)
{
    sendCommand ("AT+FSCLOSE=" + std::to_string (handle), std::chrono::milliseconds (pauses::afterCommandMs));

    std::string answer;
    FinalResult result;
    collectAnswer (answer, std::ref (result), firstByteTimeout, resultTimeout, maxAnswerBytes);

    return answer.empty() ? CloseAnswer::unanswered : CloseAnswer::answered;
}

DeviceFileClient::InformationResult DeviceFileClient::askInformation (const std::string& command)
{
    writeAbandoned = false;
    sendCommand (command, std::chrono::milliseconds (pauses::afterCommandMs));

    // "AT+GMI" answers "+GMI: ..." when it names itself.
    const auto name = command.rfind ("AT", 0) == 0 ? command.substr (2) : command;

    std::string answer;
    InformationResponse response (name);
    const auto collected = collectAnswer (answer, std::ref (response), firstByteTimeout, resultTimeout, maxAnswerBytes);

    if (collected == Collected::lineGone)
        return { InformationAnswer::lineGone, {} };

    if (answer.empty())
        return { InformationAnswer::unanswered, {} };

    if (response.code == ResultCode::error)
        return { InformationAnswer::refused, {} };

    if (collected == Collected::tooLong)
        return { InformationAnswer::tooLong, {} };

    if (collected == Collected::tooSlow)
        return { InformationAnswer::tooSlow, {} };

    if (collected != Collected::complete)
        return { InformationAnswer::noResult, {} };

    return { InformationAnswer::answered, std::move (response.text) };
}

//==============================================================================
void DeviceFileClient::pause (std::chrono::milliseconds duration)
{
    if (duration <= std::chrono::milliseconds::zero())
        return;

    clock.sleepFor (duration);
    paused += duration;
}

void DeviceFileClient::sendCommand (const std::string& command, std::chrono::milliseconds pauseAfter)
{
    const auto line = command + "\r\n";
    port.discardInput();
    commandToEcho = command;
    port.write (line.data(), line.size(), writeTimeout (line.size()));
    commandSentAt = clock.now();
    pause (pauseAfter);
}

/** Takes what has arrived into `answer`, until it holds more than `limit`
    bytes: what lies beyond stays in the port. False when the line is gone. */
bool DeviceFileClient::takeArrived (std::string& answer, std::size_t limit)
{
    char buffer[4096];

    while (answer.size() <= limit)
    {
        std::size_t received = 0;
        const auto room = std::min (sizeof (buffer), limit + 1 - answer.size());

        if (! port.read (buffer, room, received))
            return false;

        if (received == 0)
            return true;

        answer.append (buffer, received);
    }

    return true;   // the caller sees the overflow
}

// An answer is held to two times that bytes arriving never push back: its
// first byte within `firstByte`, the whole of it within `complete` after
// that, and the line never silent for longer than the idle time-out on the
// way. It is held to `budget` bytes too: no more of what comes is taken.
DeviceFileClient::Collected DeviceFileClient::collectAnswer (std::string& answer,
                                                             const std::function<bool (const std::string&)>& isComplete,
                                                             std::chrono::milliseconds firstByte,
                                                             std::chrono::milliseconds complete, std::size_t budget)
{
    auto deadline = serial::Deadline::after (firstByte, clock);
    bool anyArrived = false;
    auto lastArrival = clock.now();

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

    // A deadline that passes while bytes still come is a drip, not silence.
    const auto outOfTime = [&]
    {
        return ended (anyArrived && clock.now() - lastArrival < idleTimeout ? Collected::tooSlow : Collected::timedOut);
    };

    if (! answer.empty() && isComplete (answer))
        return Collected::complete;   // it came with an earlier part of the answer

    for (;;)
    {
        // What came before the line went is looked at first: an answer that
        // was complete by then is complete. The echo, and its line end, are
        // taken beyond the budget: they are the command's, not the answer's.
        const auto sizeBefore = answer.size();
        const auto lineThere = takeArrived (answer, budget + (echo.empty() ? 0 : echo.size() + 2));

        if (answer.size() > sizeBefore)
            lastArrival = clock.now();

        if (answer.size() > sizeBefore && dropEcho (answer, echo) && ! answer.empty())
        {
            if (! anyArrived)
                deadline = serial::Deadline::after (complete, clock).withWaitsOfAtMost (idleTimeout);

            anyArrived = true;

            if (isComplete (answer))
                return Collected::complete;
        }

        if (echo.empty() && answer.size() > budget)
            return Collected::tooLong;   // a device that never ends its answer

        if (! lineThere)
            return ended (Collected::lineGone);

        if (deadline.hasExpired())
            return outOfTime();

        switch (port.waitForBytes (1, deadline.nextWait()))
        {
            case serial::WaitResult::dataReady: break;
            case serial::WaitResult::gone:      return ended (Collected::lineGone);
            case serial::WaitResult::timedOut:
                if (deadline.hasExpired())
                    return outOfTime();

                if (anyArrived)
                    return ended (Collected::timedOut);   // idle for too long
                break;
        }
    }
}

// The data of a counted read, appended to `bytes` until it holds `size`. The
// whole read is held to twice the line time of its size; the line may stand
// still for the idle time-out at most; and in each window of the read at
// least a tenth of the line's rate must arrive, so that a drip ends in
// seconds rather than in the hours its size would allow.
DeviceFileClient::Collected DeviceFileClient::readData (std::string& bytes, uint64_t size)
{
    const auto deadline = serial::Deadline::after (transferTimeout (size), clock).withWaitsOfAtMost (idleTimeout);
    auto window = serial::Deadline::after (slowReadWindow, clock);
    constexpr uint64_t leastPerWindow = slowReadFloorBytesPerSecond * static_cast<uint64_t> (slowReadWindow.count());
    uint64_t inWindow = 0;

    while (bytes.size() < size)
    {
        if (cancelRequested())
            return Collected::cancelled;

        const auto before = bytes.size();
        const auto room = static_cast<std::size_t> (std::min<uint64_t> (size - before, dataPieceBytes));
        std::size_t received = 0;

        growFor (bytes, size, room);
        bytes.resize (before + room);
        const auto lineThere = port.read (bytes.data() + before, room, received);
        bytes.resize (before + received);

        if (! lineThere)
            return Collected::lineGone;

        inWindow += received;

        if (received > 0)
            reportProgress (bytes.size(), size, bytes.size() == size);

        if (bytes.size() == size)
            break;

        if (window.hasExpired())
        {
            if (inWindow < leastPerWindow)
                return Collected::tooSlow;

            window = serial::Deadline::after (slowReadWindow, clock);
            inWindow = 0;
        }

        if (deadline.hasExpired())
            return Collected::timedOut;

        // The wait ends at the window's end at the latest, where the rate is judged.
        const auto gather = static_cast<std::size_t> (std::min<uint64_t> (size - bytes.size(), dataGatherBytes));
        const auto idleWait = deadline.nextWait();
        const auto wait = std::min (idleWait, std::max (window.left(), std::chrono::milliseconds (1)));

        switch (port.waitForBytes (gather, wait))
        {
            case serial::WaitResult::dataReady: break;
            case serial::WaitResult::gone:      return Collected::lineGone;
            case serial::WaitResult::timedOut:
                if (wait == idleWait)
                    return Collected::timedOut;   // silent for the idle time-out, or out of time
                break;
        }
    }

    return Collected::complete;
}

// The monitor's cancel flag is honoured between pieces: the write then fails
// with TransferProblem::cancelled, the device still waiting for the rest; a
// port that takes no more fails it.
DeviceFileClient::TransferProblem DeviceFileClient::writeData (const char* data, uint64_t count)
{
    reportProgress (0, count, true);

    // A network server may stop reading until it has put its own buffer on
    // the line (ser2net about 120 KB: ten seconds at 115200 baud), and its
    // port takes nothing meanwhile. Such a port's stall counts as stopped
    // only after the line time of what it may hold; a local port's at once.
    const auto beyondSight = port.bytesPossiblyBeyondSight();
    const auto serverStall = beyondSight == 0 ? std::chrono::milliseconds (0) : transferTimeout (beyondSight);

    while (handedOver < count)
    {
        if (cancelRequested())
            return TransferProblem::cancelled;

        const auto piece = static_cast<std::size_t> (std::min<uint64_t> (count - handedOver, writePieceBytes));

        if (! port.write (data + handedOver, piece, writeTimeout (piece) + serverStall))
            return TransferProblem::failed;

        handedOver += piece;
        reportSent (count, false);
    }

    return TransferProblem::none;
}

// The pause after the data runs while its last bytes still leave the port (a
// USB adapter's driver holds a few KB, a third of a second at 115200 baud):
// progress follows them instead of standing at 100 % meanwhile.
void DeviceFileClient::pauseWhileSending (std::chrono::milliseconds duration, uint64_t count)
{
    const auto end = serial::Deadline::after (duration, clock).withWaitsOfAtMost (std::chrono::milliseconds (50));

    while (! end.hasExpired())
    {
        clock.sleepFor (end.nextWait());
        reportSent (count, false);
    }

    paused += duration;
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
DeviceFileClient::WriteResult DeviceFileClient::failWrite (WriteFailure failure, uint64_t count)
{
    if (handedOver > 0)
        reportSent (count, true);

    return { TransferProblem::failed, failure, sentReported };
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
    const auto drained = serial::Deadline::after (transferTimeout (port.bytesNotYetSent()), clock);

    while (port.bytesNotYetSent() > 0 && ! drained.hasExpired())
        clock.sleepFor (std::chrono::milliseconds (10));

    awaitDataTimeout (answer, clock.now() + deviceDataTimeout + dataTimeoutMargin);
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
        const auto wait = std::chrono::ceil<std::chrono::milliseconds> (givenUp - clock.now());

        if (wait <= std::chrono::milliseconds::zero() || abandoned.code != ResultCode::none)
            return;

        const auto collected = collectAnswer (answer, std::ref (abandoned), wait, wait, maxAnswerBytes);

        if (collected != Collected::timedOut && collected != Collected::tooSlow)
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

} // namespace vx40::protocol
