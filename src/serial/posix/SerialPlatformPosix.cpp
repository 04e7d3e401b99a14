// The serial seam on Linux: termios for the line, flock + TIOCEXCL for
// exclusive use, poll for every wait, a monotonic clock for every deadline.
//
// The driver above is written against the Win32 communications calls, so each
// function here keeps the meaning of its Win32 counterpart (see
// SerialPlatform.h): the time-outs in particular have no termios equivalent
// and live in NativePort.

#include "serial/Deadline.h"
#include "serial/SerialPlatform.h"
#include "serial/posix/TextConversion.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace serialplatform
{

struct NativePort
{
    int fd = -1;

    // A freshly opened port reports all-zero time-outs, as a Win32 port does
    // before anyone sets them: no read or write deadline at all.
    CommTimeouts timeouts {};
};

namespace
{
    thread_local uint32_t savedError = 0;

    void rememberError (int code)   { savedError = static_cast<uint32_t> (code); }
    void rememberErrno()            { rememberError (errno); }

    bool isUsable (PortHandle handle)
    {
        if (handle == invalidHandle || handle->fd < 0)
        {
            rememberError (EBADF);
            return false;
        }

        return true;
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

            if (r < 0)
                return true;

            return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        }
    }

    /** Bytes queued for reading, or -1 when the port will not say (a hung-up tty answers EIO). */
    int bytesQueued (int fd)
    {
        int queued = 0;
        return ::ioctl (fd, FIONREAD, &queued) == 0 ? queued : -1;
    }

    struct BaudEntry { uint32_t rate; speed_t code; };

    constexpr BaudEntry baudTable[] =
    {
        { 50, B50 },       { 75, B75 },         { 110, B110 },       { 134, B134 },
        { 150, B150 },     { 200, B200 },       { 300, B300 },       { 600, B600 },
        { 1200, B1200 },   { 1800, B1800 },     { 2400, B2400 },     { 4800, B4800 },
        { 9600, B9600 },   { 19200, B19200 },   { 38400, B38400 },   { 57600, B57600 },
        { 115200, B115200 }, { 230400, B230400 }, { 460800, B460800 }, { 500000, B500000 },
        { 576000, B576000 }, { 921600, B921600 }, { 1000000, B1000000 }, { 1152000, B1152000 },
        { 1500000, B1500000 }, { 2000000, B2000000 }, { 2500000, B2500000 }, { 3000000, B3000000 },
        { 3500000, B3500000 }, { 4000000, B4000000 },
    };

    bool speedCodeFor (uint32_t rate, speed_t& code)
    {
        for (const auto& entry : baudTable)
            if (entry.rate == rate)
            {
                code = entry.code;
                return true;
            }

        return false;
    }

    uint32_t rateFor (speed_t code)
    {
        for (const auto& entry : baudTable)
            if (entry.code == code)
                return entry.rate;

        return 0;
    }

    bool characterSizeFor (uint8_t byteSize, tcflag_t& flag)
    {
        switch (byteSize)
        {
            case 5: flag = CS5; return true;
            case 6: flag = CS6; return true;
            case 7: flag = CS7; return true;
            case 8: flag = CS8; return true;
            default: return false;
        }
    }

    uint8_t byteSizeFor (tcflag_t cflag)
    {
        switch (cflag & CSIZE)
        {
            case CS5: return 5;
            case CS6: return 6;
            case CS7: return 7;
            default:  return 8;
        }
    }

    // Win32 parity codes.
    constexpr uint8_t noParity = 0, oddParity = 1, evenParity = 2, markParity = 3, spaceParity = 4;
    // Win32 stop bit codes (1 would be one and a half, which a Linux UART cannot do).
    constexpr uint8_t oneStopBit = 0, twoStopBits = 2;
}

//==============================================================================
OpenResult openPort (const wchar_t* name, PortHandle& handle)
{
    handle = invalidHandle;

    if (name == nullptr || name[0] == L'\0')
    {
        rememberError (ENOENT);
        return OpenResult::failed;
    }

    std::string path;
    if (! text::wideToUtf8 (name, path))
    {
        rememberError (EINVAL);
        return OpenResult::failed;
    }

    // O_NOCTTY: the port must never become our controlling terminal.
    // O_NONBLOCK: open does not wait for carrier, and every later wait is a poll() we control.
    const int fd = ::open (path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
    {
        const int code = errno;
        rememberError (code);

        // ENXIO/ENODEV: a device node whose hardware has gone (an unplugged
        // adapter whose node udev has not removed yet) names no port either.
        return (code == ENOENT || code == ENODEV || code == ENXIO) ? OpenResult::notFound
                                                                  : OpenResult::failed;
    }

    auto fail = [fd] (int code)
    {
        ::close (fd);   // also drops a flock we may have taken
        rememberError (code);
        return OpenResult::failed;
    };

    if (! ::isatty (fd))
        return fail (ENOTTY);

    // flock first: it holds against every process that takes it too, root
    // included. TIOCEXCL then refuses other open()s outright, except root's.
    if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
        return fail (errno);

    if (::ioctl (fd, TIOCEXCL) != 0)
        return fail (errno);

    auto* port = new (std::nothrow) NativePort;
    if (port == nullptr)
        return fail (ENOMEM);

    port->fd = fd;
    handle = port;
    return OpenResult::ok;
}

void closePort (PortHandle handle)
{
    if (handle == invalidHandle)
        return;

    if (handle->fd >= 0)
    {
        ::ioctl (handle->fd, TIOCNXCL);
        ::flock (handle->fd, LOCK_UN);
        ::close (handle->fd);
    }

    delete handle;
}

//==============================================================================
bool getCommState (PortHandle handle, CommState& state)
{
    if (! isUsable (handle))
        return false;

    termios t {};
    if (::tcgetattr (handle->fd, &t) != 0)
    {
        rememberErrno();
        return false;
    }

    state.baudRate = rateFor (::cfgetospeed (&t));
    state.byteSize = byteSizeFor (t.c_cflag);
    state.stopBits = (t.c_cflag & CSTOPB) != 0 ? twoStopBits : oneStopBit;

    if ((t.c_cflag & PARENB) == 0)
        state.parity = noParity;
    else if ((t.c_cflag & CMSPAR) != 0)
        state.parity = (t.c_cflag & PARODD) != 0 ? markParity : spaceParity;
    else
        state.parity = (t.c_cflag & PARODD) != 0 ? oddParity : evenParity;

    state.outxCtsFlow = (t.c_cflag & CRTSCTS) != 0;
    state.outxDsrFlow = false;   // Linux has no DSR output flow control
    return true;
}

bool setCommState (PortHandle handle, const CommState& state)
{
    if (! isUsable (handle))
        return false;

    speed_t speed = 0;
    tcflag_t characterSize = 0;

    // Linux has no DSR-based output flow control, and no one-and-a-half stop
    // bits: a request for either cannot be honoured, as Win32 refuses a DCB
    // the port cannot do.
    if (! speedCodeFor (state.baudRate, speed)
        || ! characterSizeFor (state.byteSize, characterSize)
        || (state.stopBits != oneStopBit && state.stopBits != twoStopBits)
        || state.parity > spaceParity
        || state.outxDsrFlow)
    {
        rememberError (EINVAL);
        return false;
    }

    termios t {};
    if (::tcgetattr (handle->fd, &t) != 0)
    {
        rememberErrno();
        return false;
    }

    // Raw binary mode, as a Win32 port always is: the device's answers and the
    // MP3 data pass byte for byte. No echo, no CR/LF translation, no signal or
    // editing characters, no XON/XOFF taken out of the data, no output processing.
    t.c_iflag &= ~static_cast<tcflag_t> (IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL
                                         | IXON | IXOFF | IXANY | IUCLC | IMAXBEL);
    t.c_oflag &= ~static_cast<tcflag_t> (OPOST);
    t.c_lflag &= ~static_cast<tcflag_t> (ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOKE
                                         | ICANON | ISIG | IEXTEN);

    t.c_cflag &= ~static_cast<tcflag_t> (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= characterSize | CLOCAL | CREAD;   // receiver on, modem lines ignored

    switch (state.parity)
    {
        case oddParity:   t.c_cflag |= PARENB | PARODD; break;
        case evenParity:  t.c_cflag |= PARENB; break;
        case markParity:  t.c_cflag |= PARENB | CMSPAR | PARODD; break;
        case spaceParity: t.c_cflag |= PARENB | CMSPAR; break;
        default: break;
    }

    if (state.stopBits == twoStopBits)
        t.c_cflag |= CSTOPB;

    // CRTSCTS is CTS output flow control and RTS input flow control together;
    // Linux cannot have one without the other.
    if (state.outxCtsFlow)
        t.c_cflag |= CRTSCTS;

    // A read returns at once with what has arrived; the time-outs are ours.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;

    if (::cfsetispeed (&t, speed) != 0 || ::cfsetospeed (&t, speed) != 0)
    {
        rememberErrno();
        return false;
    }

    if (::tcsetattr (handle->fd, TCSANOW, &t) != 0)
    {
        rememberErrno();
        return false;
    }

    // tcsetattr succeeds when any part of the change took: read back what matters.
    termios applied {};
    if (::tcgetattr (handle->fd, &applied) != 0)
    {
        rememberErrno();
        return false;
    }

    constexpr tcflag_t checkedFlags = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;

    if (::cfgetospeed (&applied) != speed
        || (applied.c_cflag & checkedFlags) != (t.c_cflag & checkedFlags)
        || (applied.c_lflag & (ICANON | ECHO | ISIG)) != 0)
    {
        rememberError (EINVAL);
        return false;
    }

    return true;
}

uint32_t lastErrorCode()
{
    return savedError;
}

//==============================================================================
bool getCommTimeouts (PortHandle handle, CommTimeouts& timeouts)
{
    if (! isUsable (handle))
        return false;

    timeouts = handle->timeouts;
    return true;
}

bool setCommTimeouts (PortHandle handle, const CommTimeouts& timeouts)
{
    if (! isUsable (handle))
        return false;

    handle->timeouts = timeouts;
    return true;
}

bool setDtr (PortHandle handle)
{
    if (! isUsable (handle))
        return false;

    int bits = TIOCM_DTR;
    if (::ioctl (handle->fd, TIOCMBIS, &bits) != 0)
    {
        rememberErrno();
        return false;
    }

    return true;
}

//==============================================================================
bool readPort (PortHandle handle, void* buffer, uint32_t count, uint32_t& bytesRead)
{
    bytesRead = 0;

    if (! isUsable (handle))
        return false;

    if (count == 0)
        return true;

    // Win32's read time-outs:
    //  - interval MAXDWORD, both totals 0: return at once with what has arrived
    //    (the only setting the driver uses);
    //  - interval and multiplier MAXDWORD, constant between: return as soon as
    //    anything arrives, or empty after the constant;
    //  - otherwise a total deadline of multiplier * count + constant (none when
    //    both are 0) and, once a byte has come, an interval limit between bytes.
    const auto& to = handle->timeouts;
    const bool returnAtOnce = to.readIntervalTimeout == maxDword
                               && to.readTotalTimeoutMultiplier == 0 && to.readTotalTimeoutConstant == 0;
    const bool returnOnAny = to.readIntervalTimeout == maxDword && to.readTotalTimeoutMultiplier == maxDword
                              && to.readTotalTimeoutConstant > 0 && to.readTotalTimeoutConstant < maxDword;

    const uint64_t totalMs = returnOnAny ? to.readTotalTimeoutConstant
                                         : uint64_t { to.readTotalTimeoutMultiplier } * count + to.readTotalTimeoutConstant;
    const bool hasTotal = ! returnAtOnce && totalMs > 0;
    const bool hasInterval = to.readIntervalTimeout != 0 && to.readIntervalTimeout != maxDword;
    const auto totalDeadline = Deadline::after (totalMs);
    auto intervalDeadline = Deadline::after (UINT64_MAX);

    auto* bytes = static_cast<uint8_t*> (buffer);

    for (;;)
    {
        const ssize_t n = ::read (handle->fd, bytes + bytesRead, count - bytesRead);

        if (n > 0)
        {
            bytesRead += static_cast<uint32_t> (n);

            if (bytesRead == count || returnOnAny)
                return true;

            if (hasInterval)
                intervalDeadline = Deadline::after (to.readIntervalTimeout);

            continue;
        }

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0 && errno != EAGAIN)
        {
            rememberErrno();   // EIO: the other end of the line has closed
            return false;
        }

        // With VMIN = VTIME = 0 an empty queue reads as 0, and so does a
        // hung-up line: only poll tells them apart.
        if (n == 0 && lineIsGone (handle->fd))
        {
            rememberError (EIO);
            return false;
        }

        if (returnAtOnce)
            return true;

        int waitMs = -1;

        if (hasTotal)
            waitMs = static_cast<int> (totalDeadline.millisecondsLeft());

        if (bytesRead > 0 && hasInterval)
        {
            const int intervalMs = static_cast<int> (intervalDeadline.millisecondsLeft());
            waitMs = waitMs < 0 ? intervalMs : std::min (waitMs, intervalMs);
        }

        if (waitMs == 0)
            return true;

        pollfd p { handle->fd, POLLIN, 0 };
        const int r = ::poll (&p, 1, waitMs);

        if (r < 0 && errno != EINTR)
        {
            rememberErrno();
            return false;
        }

        if (r > 0 && (p.revents & POLLIN) == 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        {
            rememberError (EIO);
            return false;
        }
        // Readable, timed out or interrupted: the next read (and the deadline check after it) decides.
    }
}

bool writePort (PortHandle handle, const void* data, uint32_t count, uint32_t& bytesWritten)
{
    bytesWritten = 0;

    if (! isUsable (handle))
        return false;

    // Win32's meaning: all bytes within multiplier * count + constant
    // milliseconds; both 0 means no deadline. A non-blocking write() takes only
    // what the kernel buffer has room for, so write and wait for room in turn.
    const auto& to = handle->timeouts;
    const bool hasDeadline = to.writeTotalTimeoutMultiplier != 0 || to.writeTotalTimeoutConstant != 0;
    const auto deadline = Deadline::after (uint64_t { to.writeTotalTimeoutMultiplier } * count
                                         + to.writeTotalTimeoutConstant);

    const auto* bytes = static_cast<const uint8_t*> (data);

    while (bytesWritten < count)
    {
        const ssize_t n = ::write (handle->fd, bytes + bytesWritten, count - bytesWritten);

        if (n > 0)
        {
            bytesWritten += static_cast<uint32_t> (n);
            continue;
        }

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0 && errno != EAGAIN)
        {
            rememberErrno();   // EIO: the line is gone
            return false;
        }

        const int waitMs = hasDeadline ? static_cast<int> (deadline.millisecondsLeft()) : -1;

        if (waitMs == 0)
        {
            // Time is up: like WriteFile, succeed with fewer bytes than asked.
            rememberError (ETIMEDOUT);
            return true;
        }

        pollfd p { handle->fd, POLLOUT, 0 };
        const int r = ::poll (&p, 1, waitMs);

        if (r < 0 && errno == EINTR)
            continue;

        if (r < 0)
        {
            rememberErrno();
            return false;
        }

        if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        {
            rememberError (EIO);
            return false;
        }
    }

    return true;
}

WaitResult waitForInput (PortHandle handle, uint32_t timeoutMs)
{
    if (! isUsable (handle))
        return WaitResult::gone;

    const auto deadline = Deadline::after (timeoutMs);

    for (;;)
    {
        pollfd p { handle->fd, POLLIN, 0 };
        const int r = ::poll (&p, 1, static_cast<int> (deadline.millisecondsLeft()));

        if (r < 0 && errno == EINTR)
            continue;   // the next round waits only for what is left

        if (r < 0)
        {
            rememberErrno();
            return WaitResult::gone;
        }

        if (r == 0)
            return WaitResult::timedOut;

        if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        {
            // A hung-up tty reports POLLIN as well, with nothing to read (and
            // FIONREAD fails on it); only bytes really queued count as data.
            return bytesQueued (handle->fd) > 0 ? WaitResult::dataReady : WaitResult::gone;
        }

        if ((p.revents & POLLIN) != 0)
            return WaitResult::dataReady;
    }
}

WaitResult waitForBytes (PortHandle handle, uint32_t count, uint32_t timeoutMs)
{
    if (! isUsable (handle))
        return WaitResult::gone;

    // While too few bytes are queued, the wait is a poll for the line's
    // hang-up alone, in slices: it ends at once when the line goes, and wakes
    // a hundred times a second at most, however the bytes trickle in.
    constexpr int gatherSliceMs = 10;
    const auto deadline = Deadline::after (timeoutMs);

    for (;;)
    {
        const auto queued = bytesQueued (handle->fd);

        if (queued < 0 || (queued == 0 && lineIsGone (handle->fd)))
            return WaitResult::gone;

        if (static_cast<uint32_t> (queued) >= count)
            return WaitResult::dataReady;

        const auto left = deadline.millisecondsLeft();

        if (left == 0)
            return queued > 0 ? WaitResult::dataReady : WaitResult::timedOut;

        if (queued == 0)
        {
            // Nothing yet: wait for the first byte itself.
            const auto first = waitForInput (handle, left);
            if (first != WaitResult::dataReady)
                return first;
            continue;
        }

        pollfd p { handle->fd, 0, 0 };
        const int r = ::poll (&p, 1, std::min (static_cast<int> (left), gatherSliceMs));

        if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
            return bytesQueued (handle->fd) > 0 ? WaitResult::dataReady : WaitResult::gone;
    }
}

bool discardInput (PortHandle handle)
{
    if (! isUsable (handle))
        return false;

    if (::tcflush (handle->fd, TCIFLUSH) != 0)
    {
        rememberErrno();
        return false;
    }

    return true;
}

void sleepMs (uint32_t milliseconds)
{
    timespec request { static_cast<time_t> (milliseconds / 1000),
                       static_cast<long> (milliseconds % 1000) * 1000000L };
    timespec remaining {};

    while (::nanosleep (&request, &remaining) != 0 && errno == EINTR)
        request = remaining;
}

} // namespace serialplatform
