// The AT command exchange: command lines out, answers in.
//
// The device is paced by fixed pauses after each command line; reads never
// wait on their own. Where an answer can take longer than a pause (file data
// at 115200 baud, a final result after a long transfer), the exchange keeps
// collecting until the answer is complete or a deadline passes, sleeping in
// the platform's wait for input instead of spinning.

#include <serial/SerialPortDriver.h>

#include <algorithm>
#include <chrono>

namespace sp = serialplatform;

namespace
{
    using Clock = std::chrono::steady_clock;

    uint32_t millisecondsUntil (Clock::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
        return left > 0 ? static_cast<uint32_t> (left) : 0u;
    }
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

void SerialPortDriver::sendCommand (const std::string& line)
{
    writeString (line);
    sp::sleepMs (static_cast<uint32_t> (commandDelayMs));
}

sp::WaitResult SerialPortDriver::waitForInput (uint32_t timeoutMs)
{
    std::lock_guard<std::mutex> lock (portMutex);

    if (! isOpen || portHandle == sp::invalidHandle)
        return sp::WaitResult::gone;

    return sp::waitForInput (portHandle, timeoutMs);
}

bool SerialPortDriver::readExactly (char* destination, uint32_t count, uint32_t totalTimeoutMs, uint32_t idleTimeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds (totalTimeoutMs);
    uint32_t done = 0;

    while (done < count)
    {
        {
            std::lock_guard<std::mutex> lock (portMutex);

            if (! isOpen || portHandle == sp::invalidHandle)
                return false;

            uint32_t received = 0;
            if (! sp::readPort (portHandle, destination + done, count - done, received))
                return false;

            done += received;
        }

        if (done == count)
            break;

        const auto left = millisecondsUntil (deadline);
        if (left == 0 || waitForInput (std::min (left, idleTimeoutMs)) != sp::WaitResult::dataReady)
            return false;
    }

    return true;
}

bool SerialPortDriver::collectUntil (std::string& answer, uint32_t timeoutMs, uint32_t idleTimeoutMs,
                                     const std::function<bool (const std::string&)>& isComplete)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);

    for (;;)
    {
        std::string chunk;
        while (readString (chunk))
            answer += chunk;

        if (isComplete (answer))
            return true;

        const auto left = millisecondsUntil (deadline);
        if (left == 0 || waitForInput (std::min (left, idleTimeoutMs)) != sp::WaitResult::dataReady)
            return false;
    }
}
