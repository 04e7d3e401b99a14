#pragma once

// The configurator's end of a pseudo-terminal line, in plain POSIX calls: for
// tests of the device simulator that must not depend on the program's own port.

#include <chrono>
#include <string>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace vx40::test
{

class LinePort
{
public:
    explicit LinePort (const std::string& path, bool makeRaw = true)
    {
        fd = ::open (path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 && makeRaw)
        {
            termios settings {};
            ::tcgetattr (fd, &settings);
            ::cfmakeraw (&settings);
            settings.c_cflag |= CLOCAL | CREAD;
            settings.c_cc[VMIN] = 0;
            settings.c_cc[VTIME] = 0;
            ::tcsetattr (fd, TCSANOW, &settings);
        }
    }

    ~LinePort()
    {
        if (fd >= 0)
            ::close (fd);
    }

    LinePort (const LinePort&) = delete;
    LinePort& operator= (const LinePort&) = delete;

    bool isOpen() const { return fd >= 0; }
    int descriptor() const { return fd; }
    bool hungUp() const { return lineGone; }

    /** Writes every byte; false when the line went away or stayed full. */
    bool send (const std::string& bytes)
    {
        size_t sent = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        while (sent < bytes.size())
        {
            const auto count = ::write (fd, bytes.data() + sent, bytes.size() - sent);
            if (count > 0)
            {
                sent += static_cast<size_t> (count);
                continue;
            }
            if (count < 0 && errno != EAGAIN && errno != EINTR)
            {
                lineGone = true;
                return false;
            }
            pollfd p { fd, POLLOUT, 0 };
            if (std::chrono::steady_clock::now() > deadline || ::poll (&p, 1, 100) < 0 || (p.revents & (POLLHUP | POLLERR)) != 0)
            {
                lineGone = (p.revents & (POLLHUP | POLLERR)) != 0;
                return false;
            }
        }
        return true;
    }

    /** Reads until `count` bytes have come, the line goes away, or the deadline passes. */
    std::string receive (size_t count, std::chrono::milliseconds limit = std::chrono::seconds (20))
    {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (got.size() < count && ! lineGone)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
            if (left <= std::chrono::milliseconds (0))
                break;
            pollfd p { fd, POLLIN, 0 };
            if (::poll (&p, 1, static_cast<int> (left.count())) <= 0)
                continue;
            readAvailable (got, count - got.size());
        }
        return got;
    }

    /** Collects whatever arrives until the line has been quiet for `quiet`. */
    std::string receiveUntilQuiet (std::chrono::milliseconds quiet)
    {
        std::string got;
        while (! lineGone)
        {
            pollfd p { fd, POLLIN, 0 };
            if (::poll (&p, 1, static_cast<int> (quiet.count())) <= 0)
                break;
            readAvailable (got, 1 << 20);
        }
        return got;
    }

private:
    void readAvailable (std::string& got, size_t most)
    {
        char buffer[65536];
        const auto count = ::read (fd, buffer, std::min (sizeof (buffer), most));
        if (count > 0)
            got.append (buffer, static_cast<size_t> (count));
        else if (count == 0 || (errno != EAGAIN && errno != EINTR))
            lineGone = true;   // a pseudo-terminal whose other end closed: EOF or EIO
    }

    int fd = -1;
    bool lineGone = false;
};

} // namespace vx40::test
