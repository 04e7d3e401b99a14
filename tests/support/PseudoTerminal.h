#pragma once

// A pseudo-terminal pair standing in for a serial line: the program under test
// opens the slave by its path, like a port; the test plays the device on the
// master side.

#include "TestBytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace vx40::test
{

struct PseudoTerminal
{
    int master = -1;
    int slave = -1;     // kept open so the pair lives however the program opens and closes it
    std::string slavePath;

    PseudoTerminal()
    {
        char name[128] = {};
        if (::openpty (&master, &slave, name, nullptr, nullptr) != 0)
            throw std::runtime_error ("openpty failed");

        slavePath = name;
    }

    ~PseudoTerminal()
    {
        closeMaster();
        if (slave >= 0)
            ::close (slave);
    }

    std::wstring portName() const   { return std::wstring (slavePath.begin(), slavePath.end()); }

    void closeMaster()
    {
        if (master >= 0)
            ::close (master);
        master = -1;
    }

    /** The device sends: writes all of `bytes` into the master. */
    void send (const std::string& bytes) const
    {
        std::size_t done = 0;
        while (done < bytes.size())
        {
            const auto n = ::write (master, bytes.data() + done, bytes.size() - done);
            if (n > 0)
                done += static_cast<std::size_t> (n);
            else if (errno != EINTR && errno != EAGAIN)
                throw std::runtime_error ("write to pty master failed");
        }
    }

    /** Waits until `count` bytes sent by the master are queued at the slave.
        False only when they never come (a hang guard, not a timing check). */
    bool waitUntilQueued (int count) const
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (std::chrono::steady_clock::now() < giveUp)
        {
            int queued = 0;
            if (::ioctl (slave, FIONREAD, &queued) == 0 && queued >= count)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return false;
    }

    /** Reads from the master until `count` bytes came or nothing came for `idle`. */
    std::string receive (std::size_t count, std::chrono::milliseconds idle = std::chrono::seconds (10)) const
    {
        std::string received;
        char buffer[4096];
        while (received.size() < count)
        {
            pollfd p { master, POLLIN, 0 };
            if (::poll (&p, 1, static_cast<int> (idle.count())) <= 0)
                break;
            const auto n = ::read (master, buffer, std::min (sizeof (buffer), count - received.size()));
            if (n <= 0)
                break;
            received.append (buffer, static_cast<std::size_t> (n));
        }
        return received;
    }

    termios lineSettings() const
    {
        termios t {};
        EXPECT_EQ (::tcgetattr (slave, &t), 0);
        return t;
    }
};

/** File descriptors this process holds now. */
inline int openDescriptorCount()
{
    int count = 0;
    if (DIR* dir = ::opendir ("/proc/self/fd"))
    {
        while (const dirent* entry = ::readdir (dir))
            if (entry->d_name[0] != '.')
                ++count;
        ::closedir (dir);
    }
    return count;
}

} // namespace vx40::test
