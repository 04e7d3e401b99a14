#pragma once

// The device's files over its AT file-system commands: AT+FSOPEN, AT+FSREAD,
// AT+FSWRITE, AT+FSCLOSE. The client holds an open port and is the only code
// that speaks to the device: one command path, one answer collector, one
// read sequence and one write sequence, for phone lists and gongs alike.

#include <serial/Clock.h>
#include <serial/SerialPort.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace vx40::protocol
{

class DeviceFileClient
{
public:
    /** Talks to the device behind `port`, pausing and timing out on `clock`. */
    explicit DeviceFileClient (serial::SerialPort& port, serial::Clock& clock = serial::Clock::system());

    enum class OpenMode { reading, writing };

    /** What a file holds, which decides how its transfer is framed:
        - text (the phone list): a read answered "CONNECT" without a count ends at
          the first result line, the line end framing that line left out; the text
          goes out right after the device's CONNECT.
        - binary (a gong): a read must announce its count; the data goes out after a
          pause, and the device gets a longer pause to store it. */
    enum class Content { text, binary };

    /** What came back to an open. */
    enum class OpenAnswer
    {
        opened,      // a handle (which may still be 0, no usable one)
        refused,     // "ERROR": no such file to read, a name the device does not take...
        noHandle,    // an answer, but no "+FSOPEN: <handle>" in it
        badHandle,   // a handle too large for an int: a garbled answer
        tooLong,     // more than any answer to an open holds (see maxAnswerBytes)
        tooSlow,     // bytes kept coming, but no complete answer within the time a result takes
        unanswered   // not one byte: a silent device, or no device at all behind the port
                     // (a wrong port, a unit switched off)
    };

    struct OpenResult
    {
        OpenAnswer answer = OpenAnswer::unanswered;
        int handle = -1;   // the device's handle for the file: -1 unless `opened`, and 0 is no usable one
    };

    /** Opens the device file. A handle whose "OK" never came is still given:
        the file is open on the device, and only a caller that has its handle
        closes it again. */
    OpenResult openFile (const std::string& fileName, OpenMode mode);

    /** The name the port was opened by. */
    const std::wstring& portName() const noexcept   { return port.name(); }

    /** Why a read or a write failed. */
    enum class TransferProblem
    {
        none,
        failed,         // no answer, a refusal, a cut or garbled answer
        tooLarge,       // the device announced more than maxTransferBytes
        invalidAnswer,  // the device's byte count is no number ("CONNECT -1", "CONNECT 0x10")
        cancelled       // the monitor's cancel flag was set
    };

    /** How a write that failed (TransferProblem::failed) came to an end.
        The device had opened its file for writing, which empties it. */
    enum class WriteFailure
    {
        none,
        lineGone,      // the port said the line went (an unplugged cable or adapter)
        noAnswer,      // the device did not answer the write command, or not after the data
        refused,       // the device answered ERROR, to the write command or after the data
        noConnect,     // the device answered the write command, but without CONNECT
        portStalled,   // the port took no more data within its time, the line still there
        tooLong        // the device's answer went on beyond what any answer holds
    };

    /** How a read that failed (TransferProblem::failed) came to an end. */
    enum class ReadFailure
    {
        none,
        noAnswer,    // not one byte came back to the read command
        refused,     // the device answered ERROR, to the read command or after the data
        noConnect,   // an answer, but no CONNECT in it
        noCount,     // a gong's CONNECT without its byte count: its end cannot be told
        cut,         // the data stopped short, or the line went, before the file was whole
        tooLong,     // an answer (or a list without a count) longer than it can be
        tooSlow      // the data came far below the line's rate for long (see TransferLimits.h)
    };

    struct ReadResult
    {
        TransferProblem problem = TransferProblem::none;
        ReadFailure failure = ReadFailure::none;   // when `problem` is `failed`
        std::string bytes;                         // the whole file; empty unless it succeeded

        bool succeeded() const noexcept   { return problem == TransferProblem::none; }
    };

    struct WriteResult
    {
        TransferProblem problem = TransferProblem::none;
        WriteFailure failure = WriteFailure::none;   // when `problem` is `failed`

        /** Bytes of the data that left the computer: the write's progress, as far
            as it got (bytes the operating system still held are not counted). */
        uint64_t sent = 0;

        bool succeeded() const noexcept   { return problem == TransferProblem::none; }
    };

    /** Reads the whole file.
        Answered "CONNECT <n>": succeeded once all n bytes have come, unless the device
        follows them with "ERROR" within the two seconds a final result takes. A
        final "OK" that is missing or later than that, or a line that goes away
        after the last byte, fails nothing: the count already says the file is
        whole. Data that stops short fails (a cut file never looks complete), also
        when the result the device sends after it fills up the count; so do a
        cancel, a count over maxTransferBytes (TransferProblem::tooLarge), a
        count that is no number (TransferProblem::invalidAnswer), and data
        that comes far below the line's rate (ReadFailure::tooSlow, see
        TransferLimits.h). The file's buffer grows with the bytes that arrive:
        a count announced and never sent takes no memory.
        Answered "CONNECT" without a count (text only; binary fails): the file is
        what comes before the first result line, which must be "OK", less the
        "\r\n" (or lone "\n") that frames that line; it can be no longer than
        the line carries within the time it is given.
        A failed read hands out no bytes. */
    ReadResult readFile (int handle, Content content);

    /** Writes `bytes` as the whole file: succeeded when every byte went out and
        the device acknowledged them with "OK".
        A cancel (see TransferMonitor) stops the data before its next piece and
        throws away what the operating system still holds for the port. The
        device then takes every byte for data until its own data time-out after
        the last one (3 s), and only then command lines again: the write
        returns once it has said so with its ERROR, or once that time has
        passed, so that the close that follows reaches it as a command. */
    WriteResult writeFile (int handle, Content content, const std::string& bytes);

    enum class CloseAnswer { answered, unanswered };

    /** Closes the device file; `answered` when the device answered. After a stopped
        write, a close that went unanswered may have been taken for data by a
        device still waiting for it: it is sent once more when that device has
        given up on it (its ERROR, or twice its data time-out). */
    CloseAnswer closeFile (int handle);

    /** What came back to an information command (AT+GMI and the like). */
    enum class InformationAnswer
    {
        answered,    // its final OK, after the text (which may still be empty)
        refused,     // "ERROR": the device does not know the command
        noResult,    // bytes came, but no complete answer, and then nothing more for a while
        tooSlow,     // bytes kept coming, but no complete answer within the time a result takes
        tooLong,     // more bytes than any answer holds (see maxAnswerBytes)
        lineGone,    // the line went before a complete answer
        unanswered   // not one byte
    };

    struct InformationResult
    {
        InformationAnswer answer = InformationAnswer::unanswered;
        std::string text;   // empty unless `answered`
    };

    /** Sends an information command such as "AT+GMI" and collects its answer,
        as every other command's: the text is the information line before the
        final OK, with the command's name taken off when the device puts it in
        front ("+GMI: Orvek" gives "Orvek"), and white space around it. An
        "OK" before any text is a stray one. */
    InformationResult askInformation (const std::string& command);

    /** Watches the data of the reads and writes that follow: progress (bytes moved of
        bytes expected; 0 expected when the device did not say) and a flag that
        ends a read between pieces, a write before its next piece. A write's bytes
        count as moved once they have left the computer: those the operating
        system still holds for the port are not counted yet. */
    struct TransferMonitor
    {
        std::function<void (uint64_t done, uint64_t expected)> onProgress;
        const std::atomic<bool>* cancelRequested = nullptr;

        /** A cancelled write has stopped sending: called at once, before the
            seconds the device takes to give up on the rest. */
        std::function<void()> onWriteStopped = nullptr;
    };

    void setTransferMonitor (TransferMonitor monitor)   { transferMonitor = std::move (monitor); }

    /** The pauses made so far for the device (see DevicePauses.h): with the bytes'
        time on the line, the least time the exchange could have taken. */
    std::chrono::milliseconds pausedFor() const noexcept   { return paused; }

private:
    enum class Collected { complete, timedOut, lineGone, cancelled, tooLong, tooSlow };

    void pause (std::chrono::milliseconds duration);
    void sendCommand (const std::string& command, std::chrono::milliseconds pauseAfter);
    bool takeArrived (std::string& answer, std::size_t limit);
    Collected collectAnswer (std::string& answer, const std::function<bool (const std::string&)>& isComplete,
                             std::chrono::milliseconds firstByte, std::chrono::milliseconds complete,
                             std::size_t budget);
    ReadResult readUncountedText (std::string text);
    ReadResult readCountedData (const std::string& head, uint64_t size);
    Collected readData (std::string& bytes, uint64_t size);
    TransferProblem writeData (const char* data, uint64_t count);
    void pauseWhileSending (std::chrono::milliseconds duration, uint64_t count);
    void reportSent (uint64_t count, bool force);
    WriteResult failWrite (WriteFailure failure, uint64_t count);
    bool lineHasGone();
    void abandonWrite (std::string& answer, uint64_t count);
    void awaitDataTimeout (std::string& answer, serial::Clock::TimePoint givenUp);
    CloseAnswer sendClose (int handle);
    void reportProgress (uint64_t done, uint64_t expected, bool force);
    bool cancelRequested() const;

    serial::SerialPort& port;
    serial::Clock& clock;
    uint64_t handedOver = 0;     // a write's data bytes given to the port so far
    uint64_t sentReported = 0;   // ...of them, left the computer; a write's progress never goes back
    bool writeAbandoned = false; // a stopped write: the close that follows makes sure it was taken
    serial::Clock::TimePoint commandSentAt {};
    std::string commandToEcho;   // the last command line, until its answer is collected
    TransferMonitor transferMonitor;
    serial::Clock::TimePoint lastProgressReport {};
    std::chrono::milliseconds paused { 0 };
};

} // namespace vx40::protocol
