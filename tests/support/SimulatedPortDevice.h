#pragma once

// A VX40 at the far end of a SimulatedPort, as far as writing a file takes
// one: it opens, takes a write's data as it comes off the line, and closes.
// Like the unit it stands for, it takes every byte for data until the write's
// count is full or the data has stopped for its data time-out (3 s after the
// last byte it got); then it ends the write (with ERROR, unless told to say
// nothing) and takes command lines again. A command line sent before that is
// data to it. What it acted on, and when, is kept for the test.

#include "SimulatedPort.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vx40::test
{

class SimulatedPortDevice
{
public:
    struct Options
    {
        std::chrono::milliseconds dataTimeout { 3000 };
        bool errorAfterDataTimeout = true;   // false: gives up on the data without a word
    };

    /** A command line the device acted on, and when its last byte arrived. */
    struct Command
    {
        std::string line;
        serial::Clock::TimePoint at;
    };

    SimulatedPortDevice (SimulatedPort& p, Options o) : port (p), options (o)
    {
        port.onLine = [this] (const std::string& bytes, serial::Clock::TimePoint at) { take (bytes, at); };
    }

    ~SimulatedPortDevice()   { port.onLine = nullptr; }

    std::vector<Command> commands;
    uint64_t dataTaken = 0;        // bytes taken as write data, command lines in the way included
    serial::Clock::TimePoint lastDataAt {};
    bool fileOpen = false;
    bool writeGivenUp = false;     // a write ended by the data time-out

private:
    void take (const std::string& bytes, serial::Clock::TimePoint at)
    {
        for (std::size_t i = 0; i < bytes.size();)
        {
            if (dataLeft > 0)
            {
                const auto n = std::min<std::size_t> (bytes.size() - i, dataLeft);
                dataLeft -= n;
                dataTaken += n;
                lastDataAt = at;
                i += n;

                if (dataLeft == 0)
                    port.arriveAt ("\r\nOK\r\n", at);
                else
                    armDataTimeout (at);

                continue;
            }

            const auto c = bytes[i++];

            if (c != '\n')
            {
                line.push_back (c);
                continue;
            }

            if (! line.empty() && line.back() == '\r')
                line.pop_back();

            act (line, at);
            line.clear();
        }
    }

    void act (const std::string& command, serial::Clock::TimePoint at)
    {
        commands.push_back ({ command, at });

        if (command.rfind ("AT+FSOPEN=", 0) == 0)
        {
            fileOpen = true;
            port.arriveAt ("\r\n+FSOPEN: 1\r\n\r\nOK\r\n", at);
        }
        else if (command.rfind ("AT+FSWRITE=1,", 0) == 0 && fileOpen)
        {
            dataLeft = std::stoull (command.substr (command.find (',') + 1));
            port.arriveAt (dataLeft == 0 ? "\r\nCONNECT\r\n\r\nOK\r\n" : "\r\nCONNECT\r\n", at);
            armDataTimeout (at);
        }
        else if (command == "AT+FSCLOSE=1" && fileOpen)
        {
            fileOpen = false;
            port.arriveAt ("\r\nOK\r\n", at);
        }
        else
        {
            port.arriveAt ("\r\nERROR\r\n", at);
        }
    }

    void armDataTimeout (serial::Clock::TimePoint lastByte)
    {
        const auto armed = ++dataTimeouts;

        port.at (lastByte + options.dataTimeout, [this, armed] (serial::Clock::TimePoint when)
        {
            if (armed != dataTimeouts || dataLeft == 0)
                return;   // more data came, or the write is complete

            dataLeft = 0;
            writeGivenUp = true;

            if (options.errorAfterDataTimeout)
                port.arriveAt ("\r\nERROR\r\n", when);
        });
    }

    SimulatedPort& port;
    const Options options;
    std::string line;
    uint64_t dataLeft = 0;
    uint64_t dataTimeouts = 0;
};

} // namespace vx40::test
