// The serial port on Linux: termios for the line, flock + TIOCEXCL for
// exclusive use, poll for every wait.
//
// The descriptor is non-blocking and the line has VMIN = VTIME = 0, so no
// read() or write() ever waits; every wait is a poll() bounded by a Deadline.

#include "serial/Deadline.h"
#include "serial/OpenFailureCause.h"
#include "serial/LocalSerialPort.h"
#include "serial/SerialPort.h"
#include "serial/PortWaits.h"
#include "serial/TextConversion.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace vx40::serial
{

namespace
{
    constexpr int hangUpEvents = POLLHUP | POLLERR | POLLNVAL;

    /** What an errno from one step of opening means for the operator. */
    OpenFailure failureFor (int code, OpenStep step)
    {
        switch (code)
        {
            case ENOENT:
                return OpenFailure::notFound;

            // A node whose hardware has gone (an unplugged adapter whose node
            // udev has not removed yet), or a line that hung up while we opened it.
            case ENODEV:
            case ENXIO:
            case EIO:
                return OpenFailure::gone;

            case EBUSY:
                return OpenFailure::busy;

            case EACCES:
            case EPERM:
                return OpenFailure::permissionDenied;

            case ENOTTY:
            case EISDIR:
                return OpenFailure::notSerialPort;

            // This process's limit of open files, or the system's.
            case EMFILE:
            case ENFILE:
                return OpenFailure::tooManyOpenFiles;

            default:
                break;
        }

        // flock's "someone else holds it" (EWOULDBLOCK is EAGAIN here).
        if (step == OpenStep::claim && (code == EAGAIN || code == EWOULDBLOCK))
            return OpenFailure::busy;

        // A terminal that will not take 115200 8N1 raw is no line we can use.
        if (step == OpenStep::applySettings && code == EINVAL)
            return OpenFailure::notSerialPort;

        return OpenFailure::other;
    }

    OpenError openError (int code, OpenStep step)
    {
        return OpenError { failureFor (code, step), step, static_cast<uint32_t> (code) };
    }

    /** True when the line has hung up or failed (a closed pty master, an
        unplugged adapter). Looks without waiting. */
    bool lineIsGone (int fd)
    {
        pollfd p { fd, POLLIN, 0 };

        for (;;)
        {
            const int r = ::poll (&p, 1, 0);

            if (r < 0 && errno == EINTR)
                continue;

            return r < 0 || (p.revents & hangUpEvents) != 0;
        }
    }

    /** Bytes queued for reading, or -1 when the port will not say (a hung-up tty answers EIO). */
    int bytesQueued (int fd)
    {
        int queued = 0;
        return ::ioctl (fd, FIONREAD, &queued) == 0 ? queued : -1;
    }

    //==========================================================================
    class PosixSerialPort final : public SerialPort
    {
    public:
        /** Takes over a descriptor that has already been claimed for us alone. */
        PosixSerialPort (int descriptor, const std::wstring& name) : SerialPort (name), fd (descriptor) {}

        ~PosixSerialPort() override
        {
            // A pseudo-terminal keeps TIOCEXCL for as long as its other side
            // is open, so it must be taken back before we go. The lock goes
            // with the close, unless a child forked without exec still shares
            // the descriptor: unlock explicitly for that case.
            ::ioctl (fd, TIOCNXCL);
            ::flock (fd, LOCK_UN);
            ::close (fd);
        }

        /** Puts the line into the link's settings and checks that they took. */
        bool configure (OpenError& error)
        {
            termios t {};
            if (::tcgetattr (fd, &t) != 0)
            {
                error = openError (errno, OpenStep::readSettings);
                return false;
            }

            // Raw binary mode: the device's answers and the MP3 data pass byte
            // for byte. No echo, no CR/LF translation, no signal or editing
            // characters, no XON/XOFF taken out of the data, no output processing.
            t.c_iflag &= ~static_cast<tcflag_t> (IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL
                                                 | IXON | IXOFF | IXANY | IUCLC | IMAXBEL);
            t.c_oflag &= ~static_cast<tcflag_t> (OPOST);
            t.c_lflag &= ~static_cast<tcflag_t> (ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOKE
                                                 | ICANON | ISIG | IEXTEN);

            // 8N1 without hardware flow control; receiver on, modem lines ignored
            // (the device does not drive them).
            t.c_cflag &= ~static_cast<tcflag_t> (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
            t.c_cflag |= CS8 | CLOCAL | CREAD;

            // A read returns at once with what has arrived; the waits are ours.
            t.c_cc[VMIN] = 0;
            t.c_cc[VTIME] = 0;

            if (::cfsetispeed (&t, B115200) != 0 || ::cfsetospeed (&t, B115200) != 0
                || ::tcsetattr (fd, TCSANOW, &t) != 0)
            {
                error = openError (errno, OpenStep::applySettings);
                return false;
            }

            // tcsetattr succeeds when any part of the change took: read back what matters.
            termios applied {};
            if (::tcgetattr (fd, &applied) != 0)
            {
                error = openError (errno, OpenStep::applySettings);
                return false;
            }

            constexpr tcflag_t lineFlags = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CLOCAL | CREAD;

            if (::cfgetospeed (&applied) != B115200 || ::cfgetispeed (&applied) != B115200
                || (applied.c_cflag & lineFlags) != (t.c_cflag & lineFlags)
                || (applied.c_lflag & (ICANON | ECHO | ISIG)) != 0)
            {
                error = openError (EINVAL, OpenStep::applySettings);
                return false;
            }

            return true;
        }

        bool read (char* destination, std::size_t room, std::size_t& received) override
        {
            received = 0;

            // A non-blocking read hands over at most what the line discipline
            // holds at once (about 4 KB), so take pieces until the queue is empty.
            while (received < room)
            {
                const ssize_t n = ::read (fd, destination + received, room - received);

                if (n > 0)
                {
                    received += static_cast<std::size_t> (n);
                    continue;
                }

                if (n < 0 && errno == EINTR)
                    continue;

                if (n < 0 && errno == EAGAIN)
                    break;

                // With VMIN = VTIME = 0 an empty queue reads as 0, and so does
                // a hung-up line: only poll tells them apart (a pseudo-terminal
                // whose other side closed may say EIO instead). What came
                // before the hang-up is handed over now; the next call reports
                // the line gone.
                if (n < 0 || lineIsGone (fd))
                    return received > 0;

                break;
            }

            return true;
        }

        bool write (const char* data, std::size_t count, std::chrono::milliseconds timeout) override
        {
            // A non-blocking write() takes only what the kernel buffer has room
            // for (a few KB on a tty): write and wait for room in turn.
            const auto deadline = Deadline::after (timeout);
            std::size_t written = 0;

            while (written < count)
            {
                const ssize_t n = ::write (fd, data + written, count - written);

                if (n > 0)
                {
                    written += static_cast<std::size_t> (n);
                    continue;
                }

                if (n < 0 && errno == EINTR)
                    continue;

                if (n < 0 && errno != EAGAIN)
                    return false;   // EIO: the line is gone

                const int waitMs = deadline.leftForSystemWait();
                if (waitMs == 0)
                    return false;

                pollfd p { fd, POLLOUT, 0 };
                const int r = ::poll (&p, 1, waitMs);

                if (r < 0 && errno != EINTR)
                    return false;

                if (r > 0 && (p.revents & hangUpEvents) != 0)
                    return false;
            }

            return true;
        }

        WaitResult waitForBytes (std::size_t count, std::chrono::milliseconds timeout) override
        {
            // While too few bytes are queued, the wait is a poll for the line's
            // hang-up alone, in slices: it ends at once when the line goes, and
            // wakes a hundred times a second at most, however the bytes trickle
            // in (a reader woken for every few bytes at 115200 baud would spend
            // its time waking).
            static constexpr int gatherSliceMs = 10;
            const auto deadline = Deadline::after (timeout);

            const auto queued = [this]() -> std::optional<std::size_t>
            {
                const int n = bytesQueued (fd);

                if (n < 0 || (n == 0 && lineIsGone (fd)))
                    return std::nullopt;

                return static_cast<std::size_t> (n);
            };

            const auto waitSlice = [this, &deadline] (std::size_t queuedNow, int left) -> std::optional<WaitResult>
            {
                if (queuedNow == 0)
                {
                    // Nothing yet: wait for the first byte itself.
                    const auto first = waitForFirstByte (deadline);
                    return first == WaitResult::dataReady ? std::nullopt : std::optional<WaitResult> (first);
                }

                pollfd p { fd, 0, 0 };
                const int r = ::poll (&p, 1, std::min (left, gatherSliceMs));

                if (r > 0 && (p.revents & hangUpEvents) != 0)
                    return bytesQueued (fd) > 0 ? WaitResult::dataReady : WaitResult::gone;

                return std::nullopt;
            };

            return gatherBytes (count, deadline, queued, waitSlice);
        }

        bool discardInput() override
        {
            return ::tcflush (fd, TCIFLUSH) == 0;
        }

        bool discardOutput() override
        {
            return ::tcflush (fd, TCOFLUSH) == 0;
        }

        std::size_t bytesNotYetSent() override
        {
            // A USB serial adapter's driver holds a few KB; a pseudo-terminal says 0.
            int queued = 0;
            return ::ioctl (fd, TIOCOUTQ, &queued) == 0 && queued > 0 ? static_cast<std::size_t> (queued) : 0;
        }

    private:
        WaitResult waitForFirstByte (const Deadline& deadline)
        {
            for (;;)
            {
                pollfd p { fd, POLLIN, 0 };
                const int r = ::poll (&p, 1, deadline.leftForSystemWait());

                if (r < 0 && errno == EINTR)
                    continue;   // the next round waits only for what is left

                if (r < 0)
                    return WaitResult::gone;

                if (r == 0)
                    return WaitResult::timedOut;

                // A hung-up tty reports POLLIN as well, with nothing to read (and
                // FIONREAD fails on it); only bytes really queued count as data.
                if ((p.revents & hangUpEvents) != 0)
                    return bytesQueued (fd) > 0 ? WaitResult::dataReady : WaitResult::gone;

                if ((p.revents & POLLIN) != 0)
                    return WaitResult::dataReady;
            }
        }

        const int fd;
    };

    /** Closes a descriptor that no port has taken over yet, on every way out. */
    struct UnclaimedDescriptor
    {
        int fd;

        ~UnclaimedDescriptor()   { if (fd >= 0) ::close (fd); }

        int release()   { const int taken = fd; fd = -1; return taken; }
    };

    std::unique_ptr<SerialPort> openPort (const std::wstring& name, const std::string& path, OpenError& error)
    {
        // O_NOCTTY: the port must never become our controlling terminal.
        // O_NONBLOCK: open does not wait for carrier, and every later wait is a poll() we control.
        UnclaimedDescriptor descriptor { ::open (path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) };

        if (descriptor.fd < 0)
        {
            error = openError (errno, OpenStep::open);
            return nullptr;
        }

        if (! ::isatty (descriptor.fd))
        {
            error = openError (ENOTTY, OpenStep::open);
            return nullptr;
        }

        // flock first: it holds against every process that takes it too, root
        // included. TIOCEXCL then refuses other open()s outright, except root's.
        if (::flock (descriptor.fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl (descriptor.fd, TIOCEXCL) != 0)
        {
            error = openError (errno, OpenStep::claim);
            return nullptr;
        }

        auto port = std::make_unique<PosixSerialPort> (descriptor.fd, name);
        descriptor.release();

        if (! port->configure (error))
            return nullptr;

        return port;
    }
}

std::unique_ptr<SerialPort> openLocalSerialPort (const std::wstring& name, OpenError& error)
{
    error = OpenError {};

    // No name (nothing picked in the port list) names no port, and must not be
    // taken for the current directory; a name that is no text cannot be a path.
    std::string path;
    if (name.empty() || ! text::wideToUtf8 (name, path))
    {
        error = OpenError { OpenFailure::other, OpenStep::open, EINVAL };
        return nullptr;
    }

    auto port = openPort (name, path, error);

    if (port == nullptr)
        addOpenFailureDetails (error, path);

    return port;
}

} // namespace vx40::serial
