#pragma once

// A VX40 with its files in memory at the far end of a SimulatedPort: the AT
// file commands (AT+FSOPEN, AT+FSREAD, AT+FSWRITE, AT+FSCLOSE) answered as the
// device simulator answers them, its answers paced at the line rate, and the
// simulator's timing faults (a late open result, a late CONNECT, a stray line
// before every answer). On the simulated clock a job that waits out seconds of
// late answers takes microseconds, so a table of delays can be run whole;
// the pseudo-terminal tests keep one case of each fault on the real line.
//
// Like the simulator, the device does one thing at a time: a command line that
// comes while an answer is still going out (or still delayed) is taken once
// that answer is out.

#include "SimulatedClock.h"
#include "SimulatedPort.h"

#include <DeviceSimulator.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <stdexcept>
#include <string>

namespace vx40::test
{

class SimulatedFileDevice
{
public:
    struct Options
    {
        double bytesPerSecond = 11520;            // both directions; 115200 baud 8N1
        sim::Fault fault = sim::Fault::none;      // none, lateOpenResult, lateConnect or strayLine
        std::chrono::milliseconds answerDelay { 1500 };
        std::string strayLine = "\r\nOK\r\n";
        std::chrono::milliseconds dataTimeout { 3000 };
    };

    SimulatedFileDevice (SimulatedPort& p, SimulatedClock& c, Options o) : port (p), clock (c), options (std::move (o))
    {
        using sim::Fault;
        if (options.fault != Fault::none && options.fault != Fault::lateOpenResult
            && options.fault != Fault::lateConnect && options.fault != Fault::strayLine)
            throw std::invalid_argument (std::string ("SimulatedFileDevice does not play ") + sim::faultName (options.fault));

        // What the program writes reaches the device at the line rate too, through
        // an adapter's buffer as a pseudo-terminal has one.
        port.sendAtLineRate (options.bytesPerSecond, 4096);
        port.onLine = [this] (const std::string& bytes, serial::Clock::TimePoint at) { take (bytes, at); };
    }

    ~SimulatedFileDevice()   { port.onLine = nullptr; }

    SimulatedFileDevice (const SimulatedFileDevice&) = delete;
    SimulatedFileDevice& operator= (const SimulatedFileDevice&) = delete;

    std::map<std::string, std::string> files;

    /** Device files opened and not yet closed. */
    int openFileCount() const   { return static_cast<int> (handles.size()); }

    /** Bytes on the line now, between answers, as DeviceSimulator::sendUnsolicited
        puts them there: the call returns once they are out (here: once the
        simulated clock has run on to their last byte). */
    void sendUnsolicited (const std::string& bytes)
    {
        clock.advanceTo (send (bytes, clock.now()));
    }

private:
    using TimePoint = serial::Clock::TimePoint;

    struct OpenFile
    {
        std::string name;
        bool forWriting = false;
    };

    //==========================================================================
    // The line from the device: pieces of a few bytes, each arriving when its
    // last byte has crossed, one answer after the other.

    TimePoint send (const std::string& bytes, TimePoint from)
    {
        constexpr std::size_t piece = 64;
        auto t = std::max (from, lineFreeAt);

        for (std::size_t i = 0; i < bytes.size(); i += piece)
        {
            const auto part = bytes.substr (i, piece);
            t += std::chrono::duration_cast<TimePoint::duration> (std::chrono::duration<double> ((double) part.size() / options.bytesPerSecond));
            port.arriveAt (part, t);
        }

        lineFreeAt = t;
        busyUntil = std::max (busyUntil, t);
        return t;
    }

    /** One answer; the stray line goes before the first answer to a command
        line only, never before the result that follows a write's data. */
    TimePoint answer (const std::string& text, TimePoint from)
    {
        std::string before;
        if (options.fault == sim::Fault::strayLine && std::exchange (strayLineDue, false))
            before = options.strayLine;

        return send (before + text, from);
    }

    //==========================================================================
    // The line to the device.

    void take (const std::string& bytes, TimePoint at)
    {
        for (std::size_t i = 0; i < bytes.size();)
        {
            if (dataLeft > 0)
            {
                const auto n = std::min<std::size_t> (bytes.size() - i, dataLeft);
                data.append (bytes, i, n);
                dataLeft -= n;
                i += n;

                if (dataLeft == 0)
                    store (std::max (at, busyUntil));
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

            while (! line.empty() && line.back() == '\r')
                line.pop_back();

            if (! line.empty())
                execute (line, std::max (at, busyUntil));

            line.clear();
        }
    }

    void execute (const std::string& command, TimePoint at)
    {
        strayLineDue = true;

        const auto argumentsOf = [&] (const std::string& prefix, std::string& arguments)
        {
            if (command.rfind (prefix, 0) != 0)
                return false;
            arguments = command.substr (prefix.size());
            return true;
        };

        std::string arguments;
        if (command == "AT")
            answer (ok, at);
        else if (argumentsOf ("AT+FSOPEN=", arguments))
            open (arguments, at);
        else if (argumentsOf ("AT+FSREAD=", arguments))
            read (arguments, at);
        else if (argumentsOf ("AT+FSWRITE=", arguments))
            write (arguments, at);
        else if (argumentsOf ("AT+FSCLOSE=", arguments))
            answer (handles.erase (handleOf (arguments)) == 1 ? ok : error, at);
        else
            answer (error, at);
    }

    void open (const std::string& arguments, TimePoint at)
    {
        const auto comma = arguments.rfind (',');
        const auto name = arguments.substr (0, comma);
        const auto mode = comma == std::string::npos ? std::string() : arguments.substr (comma + 1);

        if (mode != "1" && mode != "2")
            return (void) answer (error, at);

        const bool forWriting = mode == "1";
        if (forWriting)
            files[name].clear();
        else if (files.count (name) == 0)
            return (void) answer (error, at);

        const auto handle = nextHandle++;
        handles[handle] = OpenFile { name, forWriting };
        const auto handleLine = "\r\n+FSOPEN: " + std::to_string (handle) + "\r\n";

        // The handle at once, the device's OK only after a while.
        if (options.fault == sim::Fault::lateOpenResult)
            answer (ok, answer (handleLine, at) + options.answerDelay);
        else
            answer (handleLine + ok, at);
    }

    void read (const std::string& arguments, TimePoint at)
    {
        const auto file = handles.find (handleOf (arguments));
        if (file == handles.end() || file->second.forWriting)
            return (void) answer (error, at);

        // A read that goes ahead: the device takes its time before the first byte.
        if (options.fault == sim::Fault::lateConnect)
            at += options.answerDelay;

        const auto& content = files[file->second.name];
        answer ("\r\nCONNECT " + std::to_string (content.size()) + "\r\n" + content + ok, at);
    }

    void write (const std::string& arguments, TimePoint at)
    {
        const auto comma = arguments.find (',');
        const auto file = comma == std::string::npos ? handles.end() : handles.find (handleOf (arguments.substr (0, comma)));
        if (file == handles.end() || ! file->second.forWriting)
            return (void) answer (error, at);

        writing = file->second.name;
        dataLeft = std::stoull (arguments.substr (comma + 1));
        data.clear();

        const auto connected = answer ("\r\nCONNECT\r\n", at);
        if (dataLeft == 0)
            store (connected);
        else
            armDataTimeout (connected);
    }

    void store (TimePoint at)
    {
        files[writing] = data;
        answer (ok, at);
    }

    /** Write data that stops for the data time-out ends the write with ERROR. */
    void armDataTimeout (TimePoint lastByte)
    {
        const auto armed = ++dataTimeouts;

        port.at (lastByte + options.dataTimeout, [this, armed] (TimePoint when)
        {
            if (armed != dataTimeouts || dataLeft == 0)
                return;

            dataLeft = 0;
            answer (error, std::max (when, busyUntil));
        });
    }

    static int handleOf (const std::string& text)
    {
        return text.empty() || text.find_first_not_of ("0123456789") != std::string::npos || text.size() > 9
                   ? 0 : std::stoi (text);
    }

    inline static const std::string ok = "\r\nOK\r\n";
    inline static const std::string error = "\r\nERROR\r\n";

    SimulatedPort& port;
    SimulatedClock& clock;
    const Options options;

    std::map<int, OpenFile> handles;
    int nextHandle = 1;
    bool strayLineDue = false;
    TimePoint lineFreeAt {};   // the device's sending side is busy until then
    TimePoint busyUntil {};    // the device takes its next command line from then on

    std::string line;
    std::string writing;       // the file a write's data goes to
    std::string data;
    uint64_t dataLeft = 0;
    uint64_t dataTimeouts = 0;
};

} // namespace vx40::test
