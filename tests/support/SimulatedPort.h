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

class SimulatedPort final : public SerialPort
{
public:
    explicit SimulatedPort (SimulatedClock& c) : clock (c) {}

    /** Called with every write the program makes (command lines and data pieces). */
    std::function<void (const std::string& bytes)> onWrite;

    /** `bytes` arrive `delay` from now. */
    void arrive (std::string bytes, std::chrono::milliseconds delay = {})
    {
        if (bytes.empty())
            return;

        const auto at = clock.now() + delay;
        auto position = std::find_if (pending.begin(), pending.end(), [at] (const Piece& p) { return p.at > at; });
        pending.insert (position, Piece { at, std::move (bytes) });
    }

    /** The line goes away `delay` from now: what has arrived by then can still be read. */
    void hangUp (std::chrono::milliseconds delay = {})
    {
        hangUpTime = clock.now() + delay;
    }

    /** Everything the program wrote, in order. */
    const std::string& written() const   { return allWritten; }

    /** From now on what is written leaves at `bytesPerSecond`, through an output
        buffer of `bufferBytes` that a write waits for room in, as a USB serial
        adapter's driver does. Without it, written bytes are gone at once. */
    void sendAtLineRate (double bytesPerSecond, std::size_t bufferBytes)
    {
        lineRate = bytesPerSecond;
        outputBuffer = bufferBytes;
        lastDrain = clock.now();
    }

    /** Bytes that have left the port so far (all written ones without a line rate). */
    uint64_t bytesOnTheLine()
    {
        drainOutput();
        return allWritten.size() - outputQueued;
    }

    std::size_t bytesNotYetSent() override
    {
        drainOutput();
        return outputQueued;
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

    bool write (const char* data, std::size_t count, std::chrono::milliseconds) override
    {
        if (isGone())
            return false;

        if (lineRate > 0)
        {
            // Wait (on the simulated clock) until the buffer has room for the bytes.
            drainOutput();
            const auto over = outputQueued + count > outputBuffer ? outputQueued + count - outputBuffer : 0;
            const auto waitFor = std::min<std::size_t> (over, outputQueued);
            clock.advanceTo (clock.now() + std::chrono::milliseconds ((int64_t) std::ceil (1000.0 * (double) waitFor / lineRate)));
            drainOutput();
            outputQueued += count;
        }

        const std::string bytes (data, count);
        allWritten += bytes;

        if (onWrite)
            onWrite (bytes);

        return true;
    }

    WaitResult waitForBytes (std::size_t count, std::chrono::milliseconds timeout) override
    {
        const auto end = clock.now() + timeout;

        for (;;)
        {
            takeArrivals();

            if (! queue.empty() && queue.size() >= count)
                return WaitResult::dataReady;

            if (queue.empty() && isGone())
                return WaitResult::gone;

            if (clock.now() >= end)
                return queue.empty() ? WaitResult::timedOut : WaitResult::dataReady;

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

private:
    struct Piece
    {
        Clock::TimePoint at;
        std::string bytes;
    };

    bool isGone() const   { return hangUpTime.has_value() && clock.now() >= *hangUpTime; }

    void drainOutput()
    {
        if (lineRate <= 0)
            return;

        const auto seconds = std::chrono::duration<double> (clock.now() - lastDrain).count();
        const auto drained = std::min<std::size_t> (outputQueued, (std::size_t) (seconds * lineRate));

        if (drained > 0)
        {
            outputQueued -= drained;
            lastDrain += std::chrono::duration_cast<Clock::TimePoint::duration> (std::chrono::duration<double> ((double) drained / lineRate));
        }

        if (outputQueued == 0)
            lastDrain = clock.now();
    }

    void takeArrivals()
    {
        while (! pending.empty() && pending.front().at <= clock.now())
        {
            queue.insert (queue.end(), pending.front().bytes.begin(), pending.front().bytes.end());
            pending.pop_front();
        }
    }

    SimulatedClock& clock;
    std::deque<Piece> pending;   // in order of arrival
    std::deque<char> queue;      // arrived, not read yet
    std::optional<Clock::TimePoint> hangUpTime;
    std::string allWritten;

    double lineRate = 0;            // bytes per second; 0: written bytes leave at once
    std::size_t outputBuffer = 0;
    std::size_t outputQueued = 0;   // written, not on the line yet
    Clock::TimePoint lastDrain {};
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
