#pragma once

// The simulator's device model with its files in memory at the far end of a
// SimulatedPort: the same answers and faults as vx40-sim, its answers paced
// at the line rate, on the simulated clock. A job that waits out seconds of
// late answers or a device's data time-out takes microseconds, so a table of
// delays can be run whole; the pseudo-terminal tests keep one case of each
// fault on the real line (SimulatorOnPseudoTerminal).
//
// Like the simulator, the device does one thing at a time: a command line that
// comes while an answer is still going out (or still delayed) is taken once
// that answer is out. What it took, and when, is kept for the test.

#include "SimulatedClock.h"
#include "SimulatedPort.h"

#include <DeviceModel.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace vx40::test
{

class ModelOnSimulatedPort
{
public:
    struct Options
    {
        double bytesPerSecond = 11520;            // both directions; 115200 baud 8N1
        sim::Fault fault = sim::Fault::none;
        std::chrono::milliseconds answerDelay { 1500 };
        std::string strayLine = "\r\nOK\r\n";
        std::chrono::milliseconds dataTimeout { 3000 };
        bool errorWhenDataStops = true;           // false: gives up on write data without a word, as some devices do
    };

    /** A command line the device took, and when. */
    struct Command
    {
        std::string line;
        serial::Clock::TimePoint at;
    };

    ModelOnSimulatedPort (SimulatedPort& p, SimulatedClock& c, Options o)
        : port (p), clock (c), options (std::move (o)), model (memory, settings (options))
    {
        auto faults = sim::faultSettings (options.fault);
        faults.quietWhenDataStops = ! options.errorWhenDataStops;
        model.setFaults (faults);

        // What the program writes reaches the device at the line rate too, through
        // an adapter's buffer as a pseudo-terminal has one.
        port.sendAtLineRate (options.bytesPerSecond, 4096);
        port.onLine = [this] (const std::string& bytes, serial::Clock::TimePoint at) { take (bytes, at); };
    }

    ~ModelOnSimulatedPort()   { port.onLine = nullptr; }

    ModelOnSimulatedPort (const ModelOnSimulatedPort&) = delete;
    ModelOnSimulatedPort& operator= (const ModelOnSimulatedPort&) = delete;

private:
    sim::FilesInMemory memory;

public:
    /** The device's files, by name. */
    std::map<std::string, std::string>& files = memory.files;

    /** Every command line the device took, in order. */
    std::vector<Command> commands;

    /** When the last bytes taken as write data arrived. */
    serial::Clock::TimePoint lastDataAt {};

    /** Device files opened and not yet closed. */
    int openFileCount() const   { return model.openFileCount(); }

    /** Bytes taken as write data, command lines in the way included. */
    uint64_t dataTaken() const   { return model.dataBytesTaken(); }

    /** Writes given up because their data stopped coming. */
    int writesGivenUp() const   { return model.writesGivenUp(); }

    /** Bytes on the line now, between answers, as DeviceSimulator::sendUnsolicited
        puts them there: the call returns once they are out (here: once the
        simulated clock has run on to their last byte). */
    void sendUnsolicited (const std::string& bytes)
    {
        clock.advanceTo (send (bytes, clock.now()));
    }

private:
    using TimePoint = serial::Clock::TimePoint;

    static sim::DeviceModel::Settings settings (const Options& o)
    {
        sim::DeviceModel::Settings s;
        s.answerDelay = o.answerDelay;
        s.dataTimeout = o.dataTimeout;
        s.strayLine = o.strayLine;
        return s;
    }

    //==========================================================================
    // The line to the device.

    void take (const std::string& bytes, TimePoint at)
    {
        const auto from = std::max (at, busyUntil);
        const auto takenBefore = model.dataBytesTaken();

        model.receive (bytes, from);
        work (from);

        if (model.dataBytesTaken() != takenBefore)
            lastDataAt = at;
    }

    /** The device does what it has to, one thing after the other, from `from` on. */
    void work (TimePoint from)
    {
        auto t = from;
        for (auto steps = model.next (t); ! steps.empty(); steps = model.next (t))
            t = play (steps, t);

        // Write data that stops for the data time-out ends the write.
        if (const auto deadline = model.deadline())
            port.at (*deadline, [this] (TimePoint when) { work (std::max (when, busyUntil)); });
    }

    /** Plays one thing the device does from `t` on; returns when it is done. */
    TimePoint play (const sim::DeviceSteps& steps, TimePoint t)
    {
        for (const auto& step : steps)
        {
            switch (step.kind)
            {
                case sim::DeviceStep::Kind::echo:
                case sim::DeviceStep::Kind::send:     t = send (step.bytes, t); break;
                case sim::DeviceStep::Kind::command:  commands.push_back ({ step.bytes, t }); break;
                case sim::DeviceStep::Kind::pause:    t += step.pause; break;
                case sim::DeviceStep::Kind::dropLine:
                    port.hangUp (std::chrono::ceil<std::chrono::milliseconds> (std::max (t, clock.now()) - clock.now()));
                    break;
            }
        }

        busyUntil = std::max (busyUntil, t);
        return t;
    }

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

    SimulatedPort& port;
    SimulatedClock& clock;
    const Options options;
    sim::DeviceModel model;

    TimePoint lineFreeAt {};   // the device's sending side is busy until then
    TimePoint busyUntil {};    // the device takes its next command line from then on
};

} // namespace vx40::test
