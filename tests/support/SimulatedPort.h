#pragma once

// A serial port in memory, on a SimulatedClock: bytes "arrive" at the times
// they are scheduled for, waits let the clock run to the next arrival (or to
// their end), and whatever is written goes to a device model that schedules
// its answers. A whole job against it costs microseconds, whatever its pauses
// and time-outs.

#include "SimulatedClock.h"

#include <serial/SerialPort.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vx40::test
{

class SimulatedPort final : public serial::SerialPort
{
public:
    explicit SimulatedPort (SimulatedClock& c) : clock (c) {}

    /** Called with every write the program makes (command lines and data pieces). */
    std::function<void (const std::string& bytes)> onWrite;

    /** Called with the bytes that reach the other end of the line, and when they
        got there: at once without a line rate; with one, each write's bytes once
        its last byte has crossed (of a write thrown away part-way, the part that
        had crossed). Runs when the program next looks at the port or its time
        passes there. */
    std::function<void (const std::string& bytes, serial::Clock::TimePoint at)> onLine;

    /** `bytes` arrive `delay` from now. */
    void arrive (std::string bytes, std::chrono::milliseconds delay = {})
    {
        arriveAt (std::move (bytes), clock.now() + delay);
    }

    /** `bytes` arrive at `at` (at once when that has passed). */
    void arriveAt (std::string bytes, serial::Clock::TimePoint at)
    {
        if (! bytes.empty())
            schedule (Piece { at, std::move (bytes), nullptr });
    }

    /** Runs `action` with its time once the time has come: the far end's own
        doings (a time-out of its own). */
    void at (serial::Clock::TimePoint when, std::function<void (serial::Clock::TimePoint)> action)
    {
        schedule (Piece { when, {}, std::move (action) });
    }

    /** The line goes away `delay` from now: what has arrived by then can still be read. */
    void hangUp (std::chrono::milliseconds delay = {})
    {
        hangUpTime = clock.now() + delay;
    }

    /** From now on the port takes no more bytes, the line still there: a write
        runs out of time (a stalled adapter, flow control that never lets go). */
    void stall()   { stalled = true; }

    /** The port takes nothing for `span` from now, then goes on: a network
        server that reads again only once it has put its own buffer on the line. */
    void pauseTaking (std::chrono::milliseconds span)   { takesAgainAt = clock.now() + span; }

    /** What the port says may lie beyond what bytesNotYetSent() sees (a network server's buffers). */
    void holdBeyondSight (std::size_t bytes)   { beyondSight = bytes; }

    std::size_t bytesPossiblyBeyondSight() override   { return beyondSight; }

    /** Everything the program wrote, in order (thrown away or not). */
    const std::string& written() const   { return allWritten; }

    /** Bytes thrown away with discardOutput() before they went on the line. */
    uint64_t discarded() const   { return discardedBytes; }

    /** From now on what is written leaves at `bytesPerSecond`, through an output
        buffer of `bufferBytes` that a write waits for room in, as a USB serial
        adapter's driver does. Without it, written bytes are gone at once. */
    void sendAtLineRate (double bytesPerSecond, std::size_t bufferBytes)
    {
        lineRate = bytesPerSecond;
        outputBuffer = bufferBytes;
        lineFreeAt = clock.now();
    }

    /** Bytes that have left the port so far (all written ones without a line rate). */
    uint64_t bytesOnTheLine()
    {
        return allWritten.size() - discardedBytes - queuedOutput();
    }

    std::size_t bytesNotYetSent() override
    {
        return queuedOutput();
    }

    bool read (char* destination, std::size_t room, std::size_t& received) override
    {
        received = 0;
        takeArrivals();

        const auto n = std::min (room, queue.size());
        std::copy_n (queue.begin(), n, destination);
        queue.erase (queue.begin(), queue.begin() + static_cast<std::ptrdiff_t> (n));
        received = n;

        return n > 0 || ! isGone();
    }

    bool write (const char* data, std::size_t count, std::chrono::milliseconds timeout) override
    {
        if (isGone())
            return false;

        if (stalled || clock.now() + timeout < takesAgainAt)
        {
            clock.advanceTo (clock.now() + timeout);
            return false;
        }

        if (clock.now() < takesAgainAt)
            clock.advanceTo (takesAgainAt);

        std::string bytes (data, count);
        allWritten += bytes;

        if (onWrite)
            onWrite (bytes);

        if (lineRate <= 0)
        {
            if (onLine)
                onLine (bytes, clock.now());
            return true;
        }

        // Wait (on the simulated clock) until the buffer has room for the bytes.
        const auto queued = queuedOutput();
        const auto over = queued + count > outputBuffer ? queued + count - outputBuffer : 0;
        const auto waitFor = std::min<std::size_t> (over, queued);
        clock.advanceTo (clock.now() + std::chrono::milliseconds ((int64_t) std::ceil (1000.0 * (double) waitFor / lineRate)));

        // The line takes the bytes after those before them, at its rate.
        const auto start = std::max (clock.now(), lineFreeAt);
        const auto end = start + lineTime (count);
        lineFreeAt = end;

        auto withdrawn = std::make_shared<bool> (false);
        inFlight.push_back (Sending { bytes, start, end, withdrawn });
        at (end, [this, bytes = std::move (bytes), withdrawn] (serial::Clock::TimePoint when)
        {
            if (! *withdrawn && onLine)
                onLine (bytes, when);
        });

        return true;
    }

    serial::WaitResult waitForBytes (std::size_t count, std::chrono::milliseconds timeout) override
    {
        const auto end = clock.now() + timeout;

        for (;;)
        {
            takeArrivals();

            if (! queue.empty() && queue.size() >= count)
                return serial::WaitResult::dataReady;

            if (queue.empty() && isGone())
                return serial::WaitResult::gone;

            if (clock.now() >= end)
                return queue.empty() ? serial::WaitResult::timedOut : serial::WaitResult::dataReady;

            // Time runs on to whatever comes first: the next piece, the hang-up, the end.
            auto next = end;
            if (! pending.empty())
                next = std::min (next, pending.front().at);
            if (hangUpTime.has_value() && *hangUpTime > clock.now())
                next = std::min (next, *hangUpTime);

            clock.advanceTo (next);
        }
    }

    bool discardInput() override
    {
        takeArrivals();
        queue.clear();
        return ! isGone();
    }

    bool discardOutput() override
    {
        if (isGone())
            return false;

        // What has crossed the line by now still reaches the far end; the rest never does.
        const auto now = clock.now();

        for (auto& sending : inFlight)
        {
            if (sending.end <= now)
                continue;

            *sending.withdrawn = true;
            const auto crossed = crossedBy (sending, now);
            discardedBytes += sending.bytes.size() - crossed;

            if (crossed > 0)
                at (now, [this, part = sending.bytes.substr (0, crossed)] (serial::Clock::TimePoint when)
                {
                    if (onLine)
                        onLine (part, when);
                });
        }

        inFlight.clear();
        lineFreeAt = now;
        return true;
    }

private:
    struct Piece
    {
        serial::Clock::TimePoint at;
        std::string bytes;                                // arriving for the program, or...
        std::function<void (serial::Clock::TimePoint)> action;    // ...something the far end does
    };

    /** A write on its way over the line. */
    struct Sending
    {
        std::string bytes;
        serial::Clock::TimePoint start, end;
        std::shared_ptr<bool> withdrawn;
    };

    bool isGone() const   { return hangUpTime.has_value() && clock.now() >= *hangUpTime; }

    serial::Clock::TimePoint::duration lineTime (std::size_t count) const
    {
        return std::chrono::duration_cast<serial::Clock::TimePoint::duration> (std::chrono::duration<double> ((double) count / lineRate));
    }

    std::size_t crossedBy (const Sending& sending, serial::Clock::TimePoint when) const
    {
        if (when >= sending.end)
            return sending.bytes.size();
        if (when <= sending.start)
            return 0;

        const auto seconds = std::chrono::duration<double> (when - sending.start).count();
        return std::min (sending.bytes.size(), (std::size_t) (seconds * lineRate));
    }

    std::size_t queuedOutput()
    {
        const auto now = clock.now();
        std::size_t queued = 0;

        while (! inFlight.empty() && inFlight.front().end <= now)
            inFlight.pop_front();

        for (const auto& sending : inFlight)
            queued += sending.bytes.size() - crossedBy (sending, now);

        return queued;
    }

    void schedule (Piece piece)
    {
        auto position = std::find_if (pending.begin(), pending.end(), [&] (const Piece& p) { return p.at > piece.at; });
        pending.insert (position, std::move (piece));
    }

    void takeArrivals()
    {
        while (! pending.empty() && pending.front().at <= clock.now())
        {
            auto piece = std::move (pending.front());
            pending.pop_front();

            if (piece.action)
                piece.action (piece.at);
            else
                queue.insert (queue.end(), piece.bytes.begin(), piece.bytes.end());
        }
    }

    SimulatedClock& clock;
    std::deque<Piece> pending;   // in order of time
    std::deque<char> queue;      // arrived, not read yet
    std::optional<serial::Clock::TimePoint> hangUpTime;
    std::string allWritten;
    uint64_t discardedBytes = 0;
    bool stalled = false;
    serial::Clock::TimePoint takesAgainAt {};
    std::size_t beyondSight = 0;

    double lineRate = 0;            // bytes per second; 0: written bytes leave at once
    std::size_t outputBuffer = 0;
    std::deque<Sending> inFlight;   // written, not all on the line yet
    serial::Clock::TimePoint lineFreeAt {};
};

/** Answers every command line the program writes (given without its CR LF)
    with what `script` returns for it, at once. */
inline void answerCommandLines (SimulatedPort& port, std::function<std::string (const std::string& line)> script)
{
    auto pendingLine = std::make_shared<std::string>();

    port.onWrite = [&port, pendingLine, script = std::move (script)] (const std::string& bytes)
    {
        for (const char c : bytes)
        {
            if (c != '\n')
            {
                pendingLine->push_back (c);
                continue;
            }

            if (! pendingLine->empty() && pendingLine->back() == '\r')
                pendingLine->pop_back();

            port.arrive (script (*pendingLine));
            pendingLine->clear();
        }
    };
}

} // namespace vx40::test
