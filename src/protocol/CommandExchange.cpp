// The AT command exchange: command lines out, answers in.
//
// A command line is written after whatever is still queued from the device
// has been thrown away (a late result of an earlier command, an unsolicited
// line); then the device gets its pause. Its answer is collected as it
// arrives until the caller sees it complete (its final result code, after any
// announced data) or a deadline passes. Waiting is done in the platform's wait
// for input, which wakes when bytes arrive, the time passes or the line goes.

#include <protocol/TransferLimits.h>
#include <serial/Deadline.h>
#include <serial/SerialPortDriver.h>

#include <algorithm>

namespace sp = serialplatform;

namespace
{
    // Progress is reported no more often than this (and once at the end).
    constexpr auto progressInterval = std::chrono::milliseconds (50);

    // Written data goes to the port in pieces of about 90 ms of line time, so
    // that progress moves and the port's write time-out fits every piece.
    constexpr uint32_t writePieceBytes = 1024;

    // File data is taken in pieces of about this size as it arrives.
    constexpr uint64_t dataGatherBytes = 1024;
}

std::string SerialPortDriver::readLine()
{
    std::lock_guard<std::mutex> lock (portMutex);

    std::string line;

    if (! isOpen || portHandle == sp::invalidHandle)
        return line;

    std::vector<uint8_t> window;

    for (;;)
    {
        char byte = 0;
        uint32_t received = 0;

        if (! sp::readPort (portHandle, &byte, 1, received) || received == 0)
            break;

        line.push_back (byte);
        window.push_back (static_cast<uint8_t> (byte));

        if (window.size() > lineTerminator.size())
            window.erase (window.begin());

        if (window == lineTerminator)
        {
            line.resize (line.size() - lineTerminator.size());
            break;
        }
    }

    return line;
}

void SerialPortDriver::sendCommand (const std::string& line, uint32_t extraPauseMs)
{
    {
        std::lock_guard<std::mutex> lock (portMutex);

        if (isOpen && portHandle != sp::invalidHandle)
            sp::discardInput (portHandle);
    }

    writeString (line);
    sp::sleepMs (static_cast<uint32_t> (commandDelayMs) + extraPauseMs);
}

sp::WaitResult SerialPortDriver::waitForInput (uint32_t timeoutMs)
{
    std::lock_guard<std::mutex> lock (portMutex);

    if (! isOpen || portHandle == sp::invalidHandle)
        return sp::WaitResult::gone;

    return sp::waitForInput (portHandle, timeoutMs);
}

sp::WaitResult SerialPortDriver::waitForBytes (uint32_t count, uint32_t timeoutMs)
{
    std::lock_guard<std::mutex> lock (portMutex);

    if (! isOpen || portHandle == sp::invalidHandle)
        return sp::WaitResult::gone;

    return sp::waitForBytes (portHandle, count, timeoutMs);
}

bool SerialPortDriver::takeArrived (char* destination, uint32_t room, uint32_t& received)
{
    std::lock_guard<std::mutex> lock (portMutex);

    received = 0;

    if (! isOpen || portHandle == sp::invalidHandle)
        return false;

    return sp::readPort (portHandle, destination, room, received);
}

SerialPortDriver::Collected SerialPortDriver::collectAnswer (std::string& answer,
                                                            const std::function<bool (const std::string&)>& isComplete,
                                                            uint32_t firstByteMs, uint32_t completeMs, uint32_t idleMs)
{
    auto deadline = Deadline::after (firstByteMs);
    bool anyArrived = false;
    char buffer[4096];

    if (! answer.empty() && isComplete (answer))
        return Collected::complete;   // it came with an earlier part of the answer

    for (;;)
    {
        const auto sizeBefore = answer.size();

        for (;;)
        {
            uint32_t received = 0;

            if (! takeArrived (buffer, sizeof (buffer), received))
                return Collected::lineGone;

            if (received == 0)
                break;

            answer.append (buffer, received);

            if (answer.size() > maxTransferBytes)
                return Collected::overflow;   // a device that never ends its answer
        }

        if (answer.size() > sizeBefore)
        {
            if (! anyArrived)
                deadline = Deadline::after (completeMs);

            anyArrived = true;

            if (isComplete (answer))
                return Collected::complete;
        }

        if (deadline.hasExpired())
            return Collected::timedOut;

        const auto wait = anyArrived ? std::min (deadline.millisecondsLeft(), idleMs) : deadline.millisecondsLeft();

        switch (waitForInput (wait))
        {
            case sp::WaitResult::dataReady: break;
            case sp::WaitResult::gone:      return Collected::lineGone;
            case sp::WaitResult::timedOut:
                if (deadline.hasExpired() || anyArrived)
                    return Collected::timedOut;   // past the deadline, or idle for too long
                break;
        }
    }
}

SerialPortDriver::Collected SerialPortDriver::readData (char* destination, uint64_t count, uint32_t totalMs,
                                                       uint32_t idleMs, uint64_t doneBefore, uint64_t expected)
{
    const auto deadline = Deadline::after (totalMs);
    uint64_t done = 0;

    while (done < count)
    {
        if (cancelRequested())
            return Collected::cancelled;

        const auto room = static_cast<uint32_t> (std::min<uint64_t> (count - done, 1u << 20));
        uint32_t received = 0;

        if (! takeArrived (destination + done, room, received))
            return Collected::lineGone;

        done += received;

        if (received > 0)
            reportProgress (doneBefore + done, expected, done == count);

        if (done == count)
            break;

        if (deadline.hasExpired())
            return Collected::timedOut;

        // File data comes at the line rate, a few bytes at a time: let a piece
        // gather (about 90 ms of line time) rather than wake for every few bytes.
        const auto gather = static_cast<uint32_t> (std::min<uint64_t> (count - done, dataGatherBytes));

        switch (waitForBytes (gather, std::min (deadline.millisecondsLeft(), idleMs)))
        {
            case sp::WaitResult::dataReady: break;
            case sp::WaitResult::gone:      return Collected::lineGone;
            case sp::WaitResult::timedOut:  return Collected::timedOut;
        }
    }

    return Collected::complete;
}

// The monitor's cancel flag is honoured between pieces: the write then fails
// with TransferProblem::cancelled, the device still waiting for the rest.
bool SerialPortDriver::writeData (const char* data, uint64_t count)
{
    uint64_t done = 0;

    reportProgress (0, count, true);

    while (done < count)
    {
        if (cancelRequested())
            return fail (TransferProblem::cancelled);

        const auto piece = static_cast<uint32_t> (std::min<uint64_t> (count - done, writePieceBytes));

        if (! writeBytes (data + done, piece))
            return false;

        done += piece;
        reportProgress (done, count, done == count);
    }

    return true;
}

void SerialPortDriver::reportProgress (uint64_t done, uint64_t expected, bool force)
{
    if (! transferMonitor.onProgress)
        return;

    const auto now = std::chrono::steady_clock::now();

    if (! force && now - lastProgressReport < progressInterval)
        return;

    lastProgressReport = now;
    transferMonitor.onProgress (done, expected);
}

bool SerialPortDriver::cancelRequested() const
{
    return transferMonitor.cancelRequested != nullptr && transferMonitor.cancelRequested->load();
}

bool SerialPortDriver::fail (TransferProblem problem)
{
    transferProblem = problem;
    return false;
}
