// SerialPortDriver::readLine and readString over arbitrary byte streams, on a
// real tty: the driver opens the slave side of a pseudo-terminal, the fuzz
// input is written into the master side, and the driver drains it.
//
// Input: the first byte chooses, bit by bit, which call drains next (bit set:
// readString, clear: readLine, cycling through the eight bits); the rest is
// the stream, cut at maxStreamSize so that all of it fits into the tty's input
// buffer before the first read.
//
// Checked: nothing is lost, duplicated or reordered. Each readLine result is
// the stream up to the next CR LF, which it removes (or, with no CR LF left,
// everything that is queued); each readString chunk is the next
// min(1022, queued) bytes, and true exactly when it holds any; together they
// reproduce the stream and leave the tty empty. How many bytes a call took is
// read from the tty (FIONREAD), not from the driver.

#include "serial/SerialPortDriver.h"

#include "FuzzTarget.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace
{
    constexpr std::size_t maxStreamSize = 3072;    // the tty takes 4095 bytes before it throttles
    constexpr std::size_t maxReadStringSize = 1022;
    const std::string terminator = "\r\n";

    struct PtyLink
    {
        int master = -1;
        int slave = -1;    // kept open to count what is queued on the driver's side
        SerialPortDriver* driver = nullptr;
    };

    PtyLink pty;

    [[noreturn]] void fail (const char* what)
    {
        std::fprintf (stderr, "fuzz_read_line: %s (%s)\n", what, std::strerror (errno));
        std::exit (1);
    }

    std::size_t queuedOnSlave()
    {
        int queued = 0;
        if (::ioctl (pty.slave, FIONREAD, &queued) != 0)
            fail ("FIONREAD on the pty slave failed");

        return (std::size_t) queued;
    }

    void writeToMaster (const std::string& bytes)
    {
        std::size_t written = 0;

        while (written < bytes.size())
        {
            const auto n = ::write (pty.master, bytes.data() + written, bytes.size() - written);

            if (n > 0)
                written += (std::size_t) n;
            else if (n < 0 && errno == EINTR)
                continue;
            else
                fail ("the pty master did not take the whole input");   // EAGAIN: the tty is full
        }
    }

    /** A pty hands written bytes to the slave side asynchronously: wait until all have arrived. */
    void waitUntilQueued (std::size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);

        for (int round = 0; queuedOnSlave() < count; ++round)
        {
            if (std::chrono::steady_clock::now() > deadline)
                fail ("the written bytes did not reach the pty slave");

            if (round < 100)
                std::this_thread::yield();
            else
                std::this_thread::sleep_for (std::chrono::microseconds (20));
        }

        FUZZ_CHECK (queuedOnSlave() == count);
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    char name[256] = {};

    if (::openpty (&pty.master, &pty.slave, name, nullptr, nullptr) != 0)
        fail ("openpty failed");

    const int flags = ::fcntl (pty.master, F_GETFL);
    if (flags < 0 || ::fcntl (pty.master, F_SETFL, flags | O_NONBLOCK) != 0)
        fail ("cannot make the pty master non-blocking");

    const std::string path (name);
    const std::wstring widePath (path.begin(), path.end());

    try
    {
        // Opens the slave exclusively and puts it into raw mode.
        pty.driver = new SerialPortDriver (widePath.c_str());
    }
    catch (const char* message)
    {
        std::fprintf (stderr, "fuzz_read_line: the driver cannot open %s: %s\n", name, message);
        std::exit (1);
    }

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    const uint8_t callPattern = data[0];
    const std::string stream (reinterpret_cast<const char*> (data) + 1, std::min (size - 1, maxStreamSize));

    // Each run starts from an empty line (the previous one drained it all).
    FUZZ_CHECK (queuedOnSlave() == 0);

    writeToMaster (stream);
    waitUntilQueued (stream.size());

    auto& driver = *pty.driver;
    std::size_t position = 0;   // how much of the stream the driver has returned

    for (unsigned call = 0;; ++call)
    {
        const auto queuedBefore = queuedOnSlave();
        FUZZ_CHECK (queuedBefore == stream.size() - position);

        if ((callPattern >> (call % 8)) & 1)
        {
            std::string chunk = "left over from before";
            const bool any = driver.readString (chunk);
            const auto taken = queuedBefore - queuedOnSlave();

            FUZZ_CHECK (any == ! chunk.empty());
            FUZZ_CHECK (chunk.size() <= maxReadStringSize);
            FUZZ_CHECK (chunk.size() == std::min (maxReadStringSize, queuedBefore));
            FUZZ_CHECK (taken == chunk.size());
            FUZZ_CHECK (stream.compare (position, chunk.size(), chunk) == 0);

            position += taken;

            if (! any)
                break;
        }
        else
        {
            const auto line = driver.readLine();
            const auto taken = queuedBefore - queuedOnSlave();
            const auto nextTerminator = stream.find (terminator, position);

            FUZZ_CHECK (stream.compare (position, line.size(), line) == 0);

            if (nextTerminator == std::string::npos)
            {
                // No full line queued: everything there is, nothing kept back.
                FUZZ_CHECK (taken == line.size());
                FUZZ_CHECK (position + line.size() == stream.size());
            }
            else
            {
                // Up to the first CR LF, which is taken off the line.
                FUZZ_CHECK (position + line.size() == nextTerminator);
                FUZZ_CHECK (taken == line.size() + terminator.size());
            }

            position += taken;

            if (taken == 0)
                break;
        }
    }

    FUZZ_CHECK (position == stream.size());
    FUZZ_CHECK (queuedOnSlave() == 0);
    return 0;
}
