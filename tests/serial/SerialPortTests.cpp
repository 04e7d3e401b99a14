// The serial port on Linux, against pseudo-terminals: what the VX40 link
// needs of it (settings, exclusive use, reads that never wait, writes that
// hand over everything within their time, a hang-up noticed at once), seen
// from the device's end of the line.
//
// Long time-outs below are never waited out by a port that works: they keep
// a broken one from hanging the suite and assert nothing about speed.

#include "PseudoTerminal.h"
#include "TemporaryDirectory.h"

#include "serial/SerialPort.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

namespace vx40::test
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
    const std::string portMissing    = "[ERROR]:Specified port does not exist";
    const std::string portOpenFailed = "[ERROR]:Error opening serial port";

    constexpr auto never = 60s;

    std::wstring wide (const std::string& s)   { return std::wstring (s.begin(), s.end()); }

    std::unique_ptr<serial::SerialPort> openPort (const std::wstring& name)
    {
        serial::OpenError error;
        auto port = serial::openSerialPort (name, error);
        EXPECT_NE (port, nullptr) << serial::describeOpenError (error) << " (os code " << error.osCode << ")";
        return port;
    }

    /** A pseudo-terminal and the port opened on its slave side. */
    struct OpenedPort
    {
        PseudoTerminal pty;
        std::unique_ptr<serial::SerialPort> port = openPort (pty.portName());

        std::string readAll()
        {
            std::string bytes (65536, '\0');
            std::size_t received = 0;
            EXPECT_TRUE (port->read (bytes.data(), bytes.size(), received));
            bytes.resize (received);
            return bytes;
        }
    };

    /** Whether the terminal is in exclusive mode (TIOCEXCL), as the kernel says. */
    bool isExclusive (const PseudoTerminal& pty)
    {
        int exclusive = -1;
        EXPECT_EQ (::ioctl (pty.slave, TIOCGEXCL, &exclusive), 0);
        return exclusive != 0;
    }

    /** Makes the device's end stop reading until the line's output queue is
        full; returns how many bytes were queued. */
    std::size_t fillOutputQueue (const PseudoTerminal& pty)
    {
        const int flags = ::fcntl (pty.slave, F_GETFL);
        EXPECT_EQ (::fcntl (pty.slave, F_SETFL, flags | O_NONBLOCK), 0);

        // The kernel moves queued bytes on to the other side in the
        // background, so keep filling until the queue has stayed full for a while.
        const std::string filler (4096, 'f');
        std::size_t queued = 0;
        for (;;)
        {
            const auto n = ::write (pty.slave, filler.data(), filler.size());
            if (n > 0) { queued += static_cast<std::size_t> (n); continue; }
            EXPECT_TRUE (errno == EAGAIN || errno == EINTR);

            pollfd p { pty.slave, POLLOUT, 0 };
            if (::poll (&p, 1, 300) == 0)
                break;
        }

        EXPECT_EQ (::fcntl (pty.slave, F_SETFL, flags), 0);
        return queued;
    }
}

//==============================================================================
TEST (SerialPortLinux, ConfiguresTheLineForTheDeviceWhateverItWasBefore)
{
    PseudoTerminal pty;

    // Leave the line as a careless program would: cooked, slow, two stop bits,
    // hardware flow control, echo, CR/LF translation, XON/XOFF, signals.
    termios before = pty.lineSettings();
    before.c_cflag |= CSTOPB | CRTSCTS;
    before.c_cflag &= ~static_cast<tcflag_t> (CLOCAL | CREAD);
    before.c_iflag |= ICRNL | INLCR | IXON | IXOFF | ISTRIP;
    before.c_oflag |= OPOST | ONLCR;
    before.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
    before.c_cc[VMIN] = 1;
    before.c_cc[VTIME] = 5;
    cfsetispeed (&before, B9600);
    cfsetospeed (&before, B9600);
    ASSERT_EQ (tcsetattr (pty.slave, TCSANOW, &before), 0);

    auto port = openPort (pty.portName());
    ASSERT_NE (port, nullptr);

    const termios t = pty.lineSettings();

    EXPECT_EQ (cfgetospeed (&t), static_cast<speed_t> (B115200));
    EXPECT_EQ (cfgetispeed (&t), static_cast<speed_t> (B115200));
    EXPECT_EQ (t.c_cflag & CSIZE, static_cast<tcflag_t> (CS8));

    struct Flag { const char* name; tcflag_t actual; tcflag_t bit; bool wanted; };
    const Flag flags[] =
    {
        { "PARENB",  t.c_cflag, PARENB,  false },
        { "CSTOPB",  t.c_cflag, CSTOPB,  false },
        { "CRTSCTS", t.c_cflag, CRTSCTS, false },
        { "CLOCAL",  t.c_cflag, CLOCAL,  true },
        { "CREAD",   t.c_cflag, CREAD,   true },
        { "ECHO",    t.c_lflag, ECHO,    false },
        { "ICANON",  t.c_lflag, ICANON,  false },
        { "ISIG",    t.c_lflag, ISIG,    false },
        { "IEXTEN",  t.c_lflag, IEXTEN,  false },
        { "ICRNL",   t.c_iflag, ICRNL,   false },
        { "INLCR",   t.c_iflag, INLCR,   false },
        { "ISTRIP",  t.c_iflag, ISTRIP,  false },
        { "IXON",    t.c_iflag, IXON,    false },
        { "IXOFF",   t.c_iflag, IXOFF,   false },
        { "OPOST",   t.c_oflag, OPOST,   false },
    };

    for (const auto& flag : flags)
        EXPECT_EQ ((flag.actual & flag.bit) != 0, flag.wanted) << flag.name;

    EXPECT_EQ (t.c_cc[VMIN], 0);
    EXPECT_EQ (t.c_cc[VTIME], 0);

    // Raw both ways: CR, LF, XON/XOFF, ^C and zero bytes pass unchanged and are not echoed.
    const std::string awkward ("\r\n\x11\x13\x03\x00\x7f\xff", 8);
    pty.send (awkward);
    ASSERT_TRUE (pty.waitUntilQueued (static_cast<int> (awkward.size())));
    std::string received (16, '\0');
    std::size_t count = 0;
    EXPECT_TRUE (port->read (received.data(), received.size(), count));
    EXPECT_EQ (received.substr (0, count), awkward);

    EXPECT_TRUE (port->write (awkward.data(), awkward.size(), never));
    EXPECT_EQ (pty.receive (awkward.size()), awkward);
    EXPECT_EQ (pty.receive (1, 50ms), "") << "nothing was echoed back";
}

TEST (SerialPortLinux, OpenFailuresSayWhyAndLeaveNothingOpen)
{
    TemporaryDirectory scratch { "vx40-serial" };
    const auto danglingLink = scratch / "VX40_gone";
    fs::create_symlink ("/dev/pts/999999", danglingLink);
    const auto plainFile = scratch / "notaport";
    std::fclose (std::fopen (plainFile.c_str(), "w"));

    struct Case { const char* what; std::wstring name; serial::OpenFailure reason; std::string text; };
    const Case cases[] =
    {
        // Nothing picked in the port list: never the current directory, and
        // never "does not exist", which would send the operator looking for a cable.
        { "empty name",         L"",                              serial::OpenFailure::other,         portOpenFailed },
        { "no such device",     L"/dev/vx40-no-such-port",        serial::OpenFailure::notFound,      portMissing },
        { "no such directory",  L"/dev/vx40-no-such-dir/ttyUSB0", serial::OpenFailure::notFound,      portMissing },
        { "stale virtual link", wide (danglingLink.string()),     serial::OpenFailure::notFound,      portMissing },
        { "not a terminal",     L"/dev/null",                     serial::OpenFailure::notSerialPort, portOpenFailed + ": not a serial port" },
        { "a plain file",       wide (plainFile.string()),        serial::OpenFailure::notSerialPort, portOpenFailed + ": not a serial port" },
        { "a directory",        wide (scratch.path().string()),   serial::OpenFailure::notSerialPort, portOpenFailed + ": not a serial port" },
        { "no text",            std::wstring (1, L'\xD800'),      serial::OpenFailure::other,         portOpenFailed },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const int descriptorsBefore = openDescriptorCount();

        serial::OpenError error;
        error.osCode = 12345;
        EXPECT_EQ (serial::openSerialPort (c.name, error), nullptr);

        EXPECT_EQ (error.reason, c.reason);
        EXPECT_EQ (error.step, serial::OpenStep::open);
        EXPECT_NE (error.osCode, 0u);
        EXPECT_NE (error.osCode, 12345u);
        EXPECT_EQ (serial::describeOpenError (error), c.text);
        EXPECT_EQ (openDescriptorCount(), descriptorsBefore);
    }
}

TEST (SerialPortLinux, ANodeWhoseAdapterWasUnpluggedIsGone)
{
    // A character node without a driver behind it: what an unplugged USB
    // adapter leaves until udev removes its node (ttyUSB's major, a minor no
    // adapter has). Opening it fails with ENXIO, or ENODEV where the driver is
    // loaded; either way the port is no longer there.
    TemporaryDirectory scratch { "vx40-serial" };
    const auto node = scratch / "ttyUSB255";

    if (::mknod (node.c_str(), S_IFCHR | 0600, ::makedev (188, 255)) != 0)
        GTEST_SKIP() << "cannot make a device node here (needs root and a file system that allows them)";

    const int descriptorsBefore = openDescriptorCount();
    serial::OpenError error;
    EXPECT_EQ (serial::openSerialPort (wide (node.string()), error), nullptr);

    EXPECT_EQ (error.reason, serial::OpenFailure::gone);
    EXPECT_EQ (error.step, serial::OpenStep::open);
    EXPECT_TRUE (error.osCode == ENXIO || error.osCode == ENODEV) << error.osCode;
    EXPECT_EQ (serial::describeOpenError (error), portMissing);
    EXPECT_EQ (openDescriptorCount(), descriptorsBefore);
}

TEST (SerialPortLinux, AnOpenWithNoFileDescriptorLeftIsTooManyOpenFiles)
{
    // Many units at once under a low open-file limit: the open that finds no
    // descriptor left says so, not "Error opening serial port" without a reason.
    PseudoTerminal pty;
    rlimit saved {};
    ASSERT_EQ (::getrlimit (RLIMIT_NOFILE, &saved), 0);

    // The limit at the lowest free descriptor: the port's open needs one more.
    const int lowestFree = ::dup (0);
    ASSERT_GE (lowestFree, 0);
    ::close (lowestFree);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t> (lowestFree);

    serial::OpenError error;
    ASSERT_EQ (::setrlimit (RLIMIT_NOFILE, &tight), 0);
    auto port = serial::openSerialPort (pty.portName(), error);
    ASSERT_EQ (::setrlimit (RLIMIT_NOFILE, &saved), 0);

    EXPECT_EQ (port, nullptr);
    EXPECT_EQ (error.reason, serial::OpenFailure::tooManyOpenFiles);
    EXPECT_EQ (error.step, serial::OpenStep::open);
    EXPECT_EQ (error.osCode, static_cast<uint32_t> (EMFILE));
    EXPECT_EQ (serial::describeOpenError (error),
               "[ERROR]:Error opening serial port: too many open files: no file descriptor is left for the port "
               "(the limit of open files is reached; ports at once take one each)");

    // With a descriptor to spare, the same port opens.
    EXPECT_NE (serial::openSerialPort (pty.portName(), error), nullptr) << serial::describeOpenError (error);
}

TEST (SerialPortLinux, APortTheUserMayNotUseIsPermissionDenied)
{
    PseudoTerminal pty;

    // Root may open anything, so as root the attempt is made by a child
    // process that has become nobody; a pseudo-terminal belongs to its
    // opener (here root) with mode 0620.
    const bool root = ::geteuid() == 0;
    if (! root)
        ASSERT_EQ (::chmod (pty.slavePath.c_str(), 0), 0);

    // What crosses the pipe from the child: the error without its text.
    struct Seen { serial::OpenFailure reason; uint32_t osCode; };

    const auto attempt = [&pty]
    {
        serial::OpenError error;
        const auto port = serial::openSerialPort (pty.portName(), error);
        return port == nullptr ? Seen { error.reason, error.osCode } : Seen { serial::OpenFailure::other, 0 };
    };

    Seen error {};

    if (! root)
    {
        error = attempt();
    }
    else
    {
        int channel[2];
        ASSERT_EQ (::pipe (channel), 0);
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);

        if (child == 0)
        {
            ::close (channel[0]);
            constexpr uid_t nobody = 65534;
            Seen seen { serial::OpenFailure::other, 0 };
            if (::setgroups (0, nullptr) == 0 && ::setgid (nobody) == 0 && ::setuid (nobody) == 0)
                seen = attempt();
            const auto written = ::write (channel[1], &seen, sizeof seen);
            ::_exit (written == static_cast<ssize_t> (sizeof seen) ? 0 : 1);
        }

        ::close (channel[1]);
        const auto got = ::read (channel[0], &error, sizeof error);
        ::close (channel[0]);
        int status = 0;
        ::waitpid (child, &status, 0);
        ASSERT_EQ (got, static_cast<ssize_t> (sizeof error));
    }

    // Its text, with the port's group, is checked with the other causes.
    EXPECT_EQ (error.reason, serial::OpenFailure::permissionDenied);
    EXPECT_EQ (error.osCode, static_cast<uint32_t> (EACCES));
}

TEST (SerialPortLinux, APortInUseIsBusyUntilItsHolderLetsGo)
{
    PseudoTerminal pty;
    TemporaryDirectory scratch { "vx40-serial" };
    const auto link = scratch / "VX40_AT_PORT";
    fs::create_symlink (pty.slavePath, link);

    // The same port by its own path, and through a virtual-port link to it.
    const std::wstring names[] = { pty.portName(), wide (link.string()) };

    for (const auto& holderName : names)
        for (const auto& secondName : names)
        {
            SCOPED_TRACE (std::string (holderName.begin(), holderName.end()) + " then "
                          + std::string (secondName.begin(), secondName.end()));

            auto holder = openPort (holderName);
            ASSERT_NE (holder, nullptr);
            EXPECT_TRUE (isExclusive (pty));
            const int descriptorsBefore = openDescriptorCount();

            // Refused by the lock (root) or by TIOCEXCL already at open (anyone else).
            serial::OpenError error;
            EXPECT_EQ (serial::openSerialPort (secondName, error), nullptr);
            EXPECT_EQ (error.reason, serial::OpenFailure::busy);
            EXPECT_EQ (serial::describeOpenError (error).rfind (portOpenFailed + ": in use by another program", 0), 0u)
                << "this process is never named as the holder";
            EXPECT_EQ (openDescriptorCount(), descriptorsBefore);

            // The refused attempt did not disturb the holder.
            EXPECT_TRUE (holder->write ("AT\r\n", 4, never));
            EXPECT_EQ (pty.receive (4), "AT\r\n");

            // Letting go gives the terminal back whole: a pseudo-terminal would
            // otherwise stay exclusive for as long as its other side is open.
            holder.reset();
            EXPECT_FALSE (isExclusive (pty));
            EXPECT_NE (openPort (secondName), nullptr);
        }
}

TEST (SerialPortLinux, APortLockedByAnotherProgramIsBusy)
{
    // Terminal programs (picocom, tio, libserialport) take the same lock:
    // it holds against them, and theirs against us, root or not.
    PseudoTerminal pty;
    const int other = ::open (pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE (other, 0);
    ASSERT_EQ (::flock (other, LOCK_EX | LOCK_NB), 0);

    serial::OpenError error;
    EXPECT_EQ (serial::openSerialPort (pty.portName(), error), nullptr);
    EXPECT_EQ (error.reason, serial::OpenFailure::busy);
    EXPECT_EQ (error.step, serial::OpenStep::claim);
    EXPECT_EQ (serial::describeOpenError (error).rfind (portOpenFailed + ": in use by another program", 0), 0u);
    EXPECT_FALSE (isExclusive (pty)) << "the refused open must not leave the terminal exclusive";

    ::close (other);
    EXPECT_NE (openPort (pty.portName()), nullptr);
}

//==============================================================================
TEST (SerialPortLinux, ReadTakesWhatHasArrivedWithoutWaiting)
{
    OpenedPort opened;
    ASSERT_NE (opened.port, nullptr);
    auto& port = *opened.port;

    char buffer[2048];
    std::size_t received = 99;
    EXPECT_TRUE (port.read (buffer, sizeof buffer, received)) << "an empty queue is not a failure";
    EXPECT_EQ (received, 0u);

    const auto sent = patternBytes (1500);
    ASSERT_EQ (std::count (sent.begin(), sent.end(), '\0'), 6);
    opened.pty.send (sent);
    ASSERT_TRUE (opened.pty.waitUntilQueued (1500));

    // Never more than the room given; the rest stays queued for the next read.
    EXPECT_TRUE (port.read (buffer, 1022, received));
    EXPECT_EQ (std::string (buffer, received), sent.substr (0, 1022));

    EXPECT_TRUE (port.read (buffer, sizeof buffer, received));
    EXPECT_EQ (std::string (buffer, received), sent.substr (1022));

    EXPECT_TRUE (port.read (buffer, sizeof buffer, received));
    EXPECT_EQ (received, 0u);
}

TEST (SerialPortLinux, DiscardInputDropsWhatIsQueuedAndNothingLater)
{
    OpenedPort opened;
    ASSERT_NE (opened.port, nullptr);

    opened.pty.send ("\r\nRING\r\n+CREG: 1\r\n");
    ASSERT_TRUE (opened.pty.waitUntilQueued (18));

    EXPECT_TRUE (opened.port->discardInput());
    EXPECT_EQ (opened.readAll(), "");

    opened.pty.send ("\r\nOK\r\n");
    ASSERT_TRUE (opened.pty.waitUntilQueued (6));
    EXPECT_EQ (opened.readAll(), "\r\nOK\r\n");
}

TEST (SerialPortLinux, DiscardOutputDropsWhatTheDeviceHasNotTakenYet)
{
    // A stopped write: the device reads nothing while far more is queued for
    // it than it will ever take. Thrown away, those bytes never reach it, and
    // the port writes again at once.
    OpenedPort opened;
    ASSERT_NE (opened.port, nullptr);

    const auto queued = fillOutputQueue (opened.pty);
    ASSERT_GT (queued, 8u * 1024);

    EXPECT_TRUE (opened.port->discardOutput());
    EXPECT_TRUE (opened.port->write ("AT\r\n", 4, 6ms)) << "room again at once";

    std::string received;
    for (std::string piece; ! (piece = opened.pty.receive (65536, 300ms)).empty();)
        received += piece;

    // (The device's side may already have taken up to a line discipline's 4 KB.)
    EXPECT_LT (received.size(), 4096u + 4) << "of " << queued << " queued";
    ASSERT_GE (received.size(), 4u);
    EXPECT_EQ (received.substr (received.size() - 4), "AT\r\n");
}

TEST (SerialPortLinux, ALargeWriteArrivesWholeWhenTheDeviceReadsSlowly)
{
    OpenedPort opened;
    ASSERT_NE (opened.port, nullptr);
    auto& pty = opened.pty;

    // Far more than the kernel's buffers hold: the write must wait for room
    // again and again while the device catches up.
    const auto sent = patternBytes (64 * 1024, 7);
    std::string received;

    std::thread device ([&]
    {
        std::this_thread::sleep_for (100ms);
        char chunk[512];
        while (received.size() < sent.size())
        {
            pollfd p { pty.master, POLLIN, 0 };
            if (::poll (&p, 1, 30000) <= 0)
                break;
            const auto n = ::read (pty.master, chunk, sizeof (chunk));
            if (n <= 0)
                break;
            received.append (chunk, static_cast<std::size_t> (n));
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    const bool written = opened.port->write (sent.data(), sent.size(), never);
    device.join();

    EXPECT_TRUE (written);
    EXPECT_EQ (received.size(), sent.size());
    EXPECT_TRUE (received == sent);
}

TEST (SerialPortLinux, AWriteFailsOnceItsTimeHasPassedAndThePortStaysUsable)
{
    OpenedPort opened;
    ASSERT_NE (opened.port, nullptr);

    const auto queued = fillOutputQueue (opened.pty);

    // A 2000-byte piece gets 2002 ms; the device reads nothing, so it cannot go.
    const auto message = patternBytes (2000);
    EXPECT_FALSE (opened.port->write (message.data(), message.size(), 2002ms));

    // Once the device reads, the same port writes again.
    EXPECT_GE (opened.pty.receive (queued).size(), queued);
    while (! opened.pty.receive (65536, 100ms).empty()) {}
    EXPECT_TRUE (opened.port->write ("AT\r\n", 4, 6ms));
    EXPECT_EQ (opened.pty.receive (4), "AT\r\n");
}

TEST (SerialPortLinux, AHungUpLineIsGoneForEveryCallAtOnce)
{
    OpenedPort opened;
    ASSERT_NE (opened.port, nullptr);
    auto& port = *opened.port;

    char buffer[8];
    std::size_t received = 99;
    ASSERT_TRUE (port.read (buffer, sizeof buffer, received));
    ASSERT_EQ (port.waitForBytes (1, 1ms), serial::WaitResult::timedOut);

    // The device end closes (like an unplugged adapter, the line hangs up):
    // nothing will ever come, and waiting out the time would only stall the job.
    opened.pty.closeMaster();

    EXPECT_FALSE (port.read (buffer, sizeof buffer, received));
    EXPECT_EQ (received, 0u);
    EXPECT_EQ (port.waitForBytes (1, never), serial::WaitResult::gone);
    EXPECT_EQ (port.waitForBytes (1024, never), serial::WaitResult::gone);
    EXPECT_FALSE (port.write ("AT\r\n", 4, never));
    EXPECT_FALSE (port.discardInput());
    EXPECT_FALSE (port.discardOutput());
}

TEST (SerialPortLinux, WaitForBytesLetsAPieceGatherButNeverWaitsPastTheLine)
{
    struct Case
    {
        const char* what;
        std::function<void (PseudoTerminal&)> device;
        std::size_t count;
        std::chrono::milliseconds timeout;
        serial::WaitResult expected;
        std::size_t readable;   // what a read finds afterwards
    };

    const auto later = [] (PseudoTerminal& p, std::string bytes)
    {
        std::thread ([fd = p.master, bytes]
        {
            std::this_thread::sleep_for (30ms);
            (void) ::write (fd, bytes.data(), bytes.size());
        }).detach();
    };

    const Case cases[] =
    {
        { "the piece is there",          [] (PseudoTerminal& p) { p.send (std::string (64, 'x')); p.waitUntilQueued (64); }, 64, never, serial::WaitResult::dataReady, 64 },
        { "fewer bytes when time is up", [] (PseudoTerminal& p) { p.send ("xy"); p.waitUntilQueued (2); },                  64, 50ms,  serial::WaitResult::dataReady, 2 },
        { "nothing comes",               [] (PseudoTerminal&) {},                                                            64, 50ms,  serial::WaitResult::timedOut,  0 },
        { "the line goes",               [] (PseudoTerminal& p) { p.closeMaster(); },                                        64, never, serial::WaitResult::gone,      0 },
        // The first byte alone does not end the wait.
        { "the piece trickles in",
          [&] (PseudoTerminal& p) { p.send ("x"); p.waitUntilQueued (1); later (p, std::string (63, 'y')); },
          64, never, serial::WaitResult::dataReady, 64 },
        { "the first byte comes late",   [&] (PseudoTerminal& p) { later (p, std::string (64, 'z')); },                     64, never, serial::WaitResult::dataReady, 64 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OpenedPort opened;
        ASSERT_NE (opened.port, nullptr);
        c.device (opened.pty);

        EXPECT_EQ (opened.port->waitForBytes (c.count, c.timeout), c.expected);

        if (c.expected != serial::WaitResult::gone)
            EXPECT_EQ (opened.readAll().size(), c.readable);
    }
}

} // namespace vx40::test
