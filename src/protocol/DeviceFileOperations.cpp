// Files on the device: AT+FSOPEN, AT+FSREAD, AT+FSWRITE, AT+FSCLOSE.
//
// A whole file moves in one command. Text reads are answered with
// "CONNECT <n>", the n bytes of the file and "OK"; binary reads the same;
// writes with "CONNECT", after which the device takes the announced number of
// bytes and answers "OK" (or "ERROR").

#include "AnswerParsing.h"

#include <serial/SerialPortDriver.h>

#include <juce_core/juce_core.h>

#include <climits>

namespace sp = serialplatform;

namespace
{
    constexpr uint32_t openForWritingExtraDelayMs = 250;
    constexpr uint32_t afterBinaryDataDelayMs = 500;

    // 115200 baud, 8N1: ten bits on the line for every byte.
    constexpr uint64_t lineBytesPerSecond = 11520;

    // A transfer that stops for this long has stopped for good (unplugged
    // cable, a device that lost track).
    constexpr uint32_t idleTimeoutMs = 2000;

    // The most a serial link keeps in flight in its buffers after the last
    // write has been handed over; the final answer comes after those bytes.
    constexpr uint32_t maxBytesInFlight = 64 * 1024;

    /** Time for n bytes at the line rate, twice over, plus a second for the device. */
    uint32_t transferTimeoutMs (uint64_t byteCount)
    {
        const auto ms = 1000 + 2 * byteCount * 1000 / lineBytesPerSecond;
        return static_cast<uint32_t> (std::min<uint64_t> (ms, UINT32_MAX));
    }

    bool hasFinalResult (const std::string& answer, std::size_t from = 0)
    {
        return hasResultLine (answer, "OK", from) || hasResultLine (answer, "ERROR", from);
    }

    bool acknowledged (const std::string& answer)
    {
        return hasResultLine (answer, "OK") && ! answerContains (answer, "ERROR");
    }

    std::string commandLine (const char* prefix, const std::string& arguments)
    {
        return prefix + arguments + "\r\n";
    }
}

int SerialPortDriver::openFile (const std::string& fileName, bool forWriting)
{
    sendCommand (commandLine ("AT+FSOPEN=", fileName + (forWriting ? ",1" : ",2")));

    if (forWriting)
        sp::sleepMs (openForWritingExtraDelayMs);

    std::string answer;
    if (! readString (answer))
        return -1;

    return parseOpenHandle (answer);
}

bool SerialPortDriver::readFile (int handle, std::string& answer)
{
    sendCommand (commandLine ("AT+FSREAD=", std::to_string (handle)));

    answer.clear();

    // First the "CONNECT <n>" line (or a refusal)...
    collectUntil (answer, transferTimeoutMs (0), idleTimeoutMs, [] (const std::string& a)
    {
        return locateTextReadData (a).hasConnectLine || hasFinalResult (a);
    });

    const auto located = locateTextReadData (answer);

    if (! located.hasConnectLine)
        return false;   // ERROR, or no answer: there is no file text at all

    // ...then the announced bytes and the final result after them. An answer
    // that stops short is a failed read: a cut list must never look complete.
    if (located.announcedSize.has_value())
    {
        if (*located.announcedSize > INT_MAX)
            return false;

        const auto dataEnd = located.dataStart + static_cast<std::size_t> (*located.announcedSize);
        const auto complete = [dataEnd] (const std::string& a) { return a.size() >= dataEnd && hasFinalResult (a, dataEnd); };

        return collectUntil (answer, transferTimeoutMs (static_cast<uint64_t> (*located.announcedSize)), idleTimeoutMs, complete)
            && hasResultLine (answer, "OK", dataEnd)
            && ! hasResultLine (answer, "ERROR", dataEnd);
    }

    const auto dataStart = located.dataStart;
    const auto complete = [dataStart] (const std::string& a) { return hasFinalResult (a, dataStart); };

    return collectUntil (answer, transferTimeoutMs (maxBytesInFlight), idleTimeoutMs, complete)
        && hasResultLine (answer, "OK", dataStart);
}

bool SerialPortDriver::readFileData (int handle, juce::MemoryBlock& destination)
{
    sendCommand (commandLine ("AT+FSREAD=", std::to_string (handle)));

    readLine();   // the empty line that opens the answer
    const auto connectLine = readLine();

    if (! answerContains (connectLine, "CONNECT"))
        return false;

    const auto count = parseConnectCount (connectLine);
    if (! count.has_value())
        return false;

    destination.setSize (static_cast<size_t> (*count), false);

    // The data arrives at the line rate: a megabyte takes a minute and a half.
    // Keep taking it as it comes until every announced byte is in.
    return readExactly (static_cast<char*> (destination.getData()), static_cast<uint32_t> (*count),
                        transferTimeoutMs (static_cast<uint64_t> (*count)), idleTimeoutMs);
}

bool SerialPortDriver::writeFile (int handle, const std::string& text, std::string& answer)
{
    sendCommand (commandLine ("AT+FSWRITE=", std::to_string (handle) + "," + std::to_string (text.size())));

    // The text follows the command without waiting for CONNECT. But when the
    // device has already refused (a final result and no CONNECT), it would
    // take the text for command lines, and its last, unterminated line would
    // spoil the close command that follows: keep it back.
    answer.clear();
    readString (answer);

    if (! answerContains (answer, "CONNECT") && hasFinalResult (answer))
        return false;

    const auto sent = writeString (text);
    sp::sleepMs (static_cast<uint32_t> (commandDelayMs));

    if (! sent)
    {
        std::string rest;
        readString (rest);
        answer += rest;
        return false;
    }

    collectUntil (answer, transferTimeoutMs (std::min<uint64_t> (text.size(), maxBytesInFlight)), idleTimeoutMs,
                  [] (const std::string& a) { return hasFinalResult (a); });

    return acknowledged (answer);
}

bool SerialPortDriver::writeFileData (int handle, const void* data, uint32_t count, std::string& answer)
{
    sendCommand (commandLine ("AT+FSWRITE=", std::to_string (handle) + "," + std::to_string (count)));

    std::string reply;
    readString (reply);

    if (! answerContains (reply, "CONNECT"))
        return false;

    sp::sleepMs (static_cast<uint32_t> (commandDelayMs));

    if (! writeBytes (data, count))
        return false;

    sp::sleepMs (afterBinaryDataDelayMs);

    // What came after the CONNECT line belongs to the final answer: for an
    // empty file the device answers OK at once.
    const auto connectLineEnd = reply.find ('\n', reply.find ("CONNECT"));
    answer = connectLineEnd == std::string::npos ? std::string() : reply.substr (connectLineEnd + 1);

    collectUntil (answer, transferTimeoutMs (std::min<uint64_t> (count, maxBytesInFlight)), idleTimeoutMs,
                  [] (const std::string& a) { return hasFinalResult (a); });

    return acknowledged (answer);
}

bool SerialPortDriver::closeFile (int handle, std::string& answer)
{
    sendCommand (commandLine ("AT+FSCLOSE=", std::to_string (handle)));
    return readString (answer);
}

bool SerialPortDriver::closeFile (int handle)
{
    std::string answer;
    return closeFile (handle, answer);
}
