// SerialPortDriver on Linux, against pseudo-terminals: what the VX40 link
// needs of the port (settings, exclusive use, reads that never wait, writes
// that hand over everything) seen from the device's end of the line.

#include "PseudoTerminal.h"
#include "TemporaryDirectory.h"

#include "serial/SerialPortDriver.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace
{
    // The tests compare thrown text with these two strings whole, so a change of a single
    // character in the driver's wording fails them.
    const std::string portMissing    = "[ERROR]:Specified port does not exist";
    const std::string portOpenFailed = "[ERROR]:Error opening serial port";

    // Widens each char as it stands, without decoding, so it suits ASCII paths only.
    std::wstring wide (const std::string& s)   { return std::wstring (s.begin(), s.end()); }
}

//==============================================================================
TEST (SerialPortDriverLinux, ConfiguresTheLineForTheDeviceWhateverItWasBefore)
{
    PseudoTerminal pty;

    // Leave the line as a careless program would: cooked, slow, two stop bits,
    // hardware flow control, echo, CR/LF translation, XON/XOFF, signals.
    termios before = pty.lineSettings();
    before.c_cflag |= CSTOPB | CRTSCTS;
    // These two are cleared where the others are set, because the driver has to turn them on:
    // without CREAD nothing is received, and without CLOCAL the modem status lines are heeded.
    before.c_cflag &= ~static_cast<tcflag_t> (CLOCAL | CREAD);
    before.c_iflag |= ICRNL | INLCR | IXON | IXOFF | ISTRIP;
    before.c_oflag |= OPOST | ONLCR;
    before.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
    // With 1 and 5 a raw read would wait for a first byte and then up to half a second for each
    // further one.
    before.c_cc[VMIN] = 1;
    before.c_cc[VTIME] = 5;
    cfsetispeed (&before, B9600);
    cfsetospeed (&before, B9600);
    // Settings belong to the terminal, not to one descriptor, so the driver meets them when it
    // opens the same port by name.
    ASSERT_EQ (tcsetattr (pty.slave, TCSANOW, &before), 0);

    const auto name = pty.portName();
    SerialPortDriver driver (name.c_str());

    const termios t = pty.lineSettings();

    EXPECT_EQ (cfgetospeed (&t), static_cast<speed_t> (B115200));
    EXPECT_EQ (cfgetispeed (&t), static_cast<speed_t> (B115200));
    // CSIZE masks a field of several bits, so the whole field is compared with CS8; the single-bit
    // test of the table below would not do.
    EXPECT_EQ (t.c_cflag & CSIZE, static_cast<tcflag_t> (CS8));

    // Each row carries the flag word it belongs to, so one loop can check control, local, input
    // and output flags; the name labels a failure.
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

    // Zero in both makes a read return at once with whatever is queued, even nothing.
    EXPECT_EQ (t.c_cc[VMIN], 0);
    EXPECT_EQ (t.c_cc[VTIME], 0);

    // Raw both ways: CR, LF, XON/XOFF, ^C and zero bytes pass unchanged and are not echoed.
    const std::string awkward ("\r\n\x11\x13\x03\x00\x7f\xff", 8);
    pty.send (awkward);
    // The driver's reads do not wait, so all 8 bytes must be queued first or the read could come
    // back short.
    ASSERT_TRUE (pty.waitUntilQueued (static_cast<int> (awkward.size())));
    std::string received;
    EXPECT_TRUE (driver.readString (received));
    EXPECT_EQ (received, awkward);

    EXPECT_TRUE (driver.writeString (awkward));
    EXPECT_EQ (pty.receive (awkward.size()), awkward);
    // An echo of the bytes sent earlier would have come out ahead of the driver's own and spoiled
    // the comparison above; this read catches anything that follows them.
    EXPECT_EQ (pty.receive (1, std::chrono::milliseconds (50)), "") << "nothing was echoed back";
}

TEST (SerialPortDriverLinux, OpenFailuresThrowTheirTextAndLeaveNothingOpen)
{
    TemporaryDirectory scratch { "vx40-serial" };
    const auto danglingLink = scratch / "VX40_gone";
    // The link itself exists but its target does not, so opening it fails as if the name were
    // missing.
    fs::create_symlink ("/dev/pts/999999", danglingLink);
    const auto plainFile = scratch / "notaport";
    std::fclose (std::fopen (plainFile.c_str(), "w"));

    // The optional tells a null pointer from an empty string. Where more than one text is listed,
    // either of them passes.
    struct Case { const char* what; std::optional<std::wstring> name; std::vector<std::string> acceptable; };
    const Case cases[] =
    {
        { "no name",            std::nullopt,                           { portMissing, portOpenFailed } },
        { "empty name",         std::wstring(),                         { portMissing, portOpenFailed } },
        { "no such device",     L"/dev/vx40-no-such-port",              { portMissing } },
        { "no such directory",  L"/dev/vx40-no-such-dir/ttyUSB0",       { portMissing } },
        { "stale virtual link", wide (danglingLink.string()),           { portMissing } },
        { "not a terminal",     L"/dev/null",                           { portOpenFailed } },
        { "a plain file",       wide (plainFile.string()),              { portOpenFailed } },
        { "a directory",        wide (scratch.path().string()),           { portOpenFailed } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A constructor that throws gets no destructor call, so it must close by itself whatever
        // it had opened; equal counts before and after show that it did.
        const int descriptorsBefore = openDescriptorCount();

        const auto text = thrownText ([&] { SerialPortDriver driver (c.name ? c.name->c_str() : nullptr); });

        // The next check dereferences the text, so a name that opens without an error ends the
        // test here.
        ASSERT_TRUE (text.has_value());
        EXPECT_NE (std::find (c.acceptable.begin(), c.acceptable.end(), *text), c.acceptable.end()) << *text;
        EXPECT_EQ (openDescriptorCount(), descriptorsBefore);
    }
}

TEST (SerialPortDriverLinux, APortInUseIsRefusedUntilItsHolderIsGone)
{
    PseudoTerminal pty;
    TemporaryDirectory scratch { "vx40-serial" };
    const auto link = scratch / "VX40_AT_PORT";
    fs::create_symlink (pty.slavePath, link);

    // The same port by its own path, and through a virtual-port link to it.
    const std::wstring names[] = { pty.portName(), wide (link.string()) };

    // Two names for one device give four pairs of holder and newcomer, so the refusal has to
    // follow the device and not the spelling of its path.
    for (const auto& holderName : names)
        for (const auto& secondName : names)
        {
            SCOPED_TRACE (std::string (holderName.begin(), holderName.end()) + " then "
                          + std::string (secondName.begin(), secondName.end()));

            auto holder = std::make_unique<SerialPortDriver> (holderName.c_str());
            // Counted with the holder already open, so only a descriptor left behind by the
            // refused attempt would change it.
            const int descriptorsBefore = openDescriptorCount();

            EXPECT_EQ (thrownText ([&] { SerialPortDriver second (secondName.c_str()); }), portOpenFailed);
            EXPECT_EQ (openDescriptorCount(), descriptorsBefore);

            // The refused attempt did not disturb the holder.
            EXPECT_TRUE (holder->writeString ("AT\r\n"));
            EXPECT_EQ (pty.receive (4), "AT\r\n");

            holder.reset();
            // No text means the constructor succeeded. That driver is gone when the lambda
            // returns, which leaves the port free for the next pair.
            EXPECT_EQ (thrownText ([&] { SerialPortDriver second (secondName.c_str()); }), std::nullopt);
        }
}

TEST (SerialPortDriverLinux, ReadStringTakesAtMost1022BytesAndKeepsZeroBytes)
{
    PseudoTerminal pty;
    const auto name = pty.portName();
    SerialPortDriver driver (name.c_str());

    // The old content shows that a read finding nothing on an open port empties the string; on a
    // closed port it is left alone, as a later test checks.
    std::string bytes = "stale";
    EXPECT_FALSE (driver.readString (bytes)) << "nothing has arrived";
    EXPECT_EQ (bytes, "");

    const auto sent = patternBytes (1500);
    // Makes sure the pattern really holds zero bytes, so a read that stopped at one would be
    // noticed.
    ASSERT_EQ (std::count (sent.begin(), sent.end(), '\0'), 6);
    pty.send (sent);
    ASSERT_TRUE (pty.waitUntilQueued (1500));

    EXPECT_TRUE (driver.readString (bytes));
    EXPECT_EQ (bytes, sent.substr (0, 1022));

    EXPECT_TRUE (driver.readString (bytes));
    // The remaining 478 bytes (1500 - 1022) come with the second call, which succeeds although it
    // is below the limit.
    EXPECT_EQ (bytes, sent.substr (1022));

    EXPECT_FALSE (driver.readString (bytes));
    EXPECT_EQ (bytes, "");
}

TEST (SerialPortDriverLinux, ReadBytesWithTooFewWaitingFailsButKeepsWhatCame)
{
    PseudoTerminal pty;
    const auto name = pty.portName();
    SerialPortDriver driver (name.c_str());

    // The length is given because the second byte is zero and would otherwise end the string after
    // one byte.
    pty.send (std::string ("\x01\x00\x02\x03", 4));
    ASSERT_TRUE (pty.waitUntilQueued (4));

    unsigned char buffer[10];
    // The filler marks the places the driver does not write: after 4 of 10 bytes, the last six
    // must still be 0xEE.
    std::fill (std::begin (buffer), std::end (buffer), 0xEE);

    EXPECT_FALSE (driver.readBytes (buffer, 10));
    const unsigned char expected[10] = { 1, 0, 2, 3, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE };
    EXPECT_TRUE (std::equal (std::begin (buffer), std::end (buffer), std::begin (expected)));

    // Exactly as many as asked: true, and the queue is empty afterwards.
    pty.send ("0123456789");
    ASSERT_TRUE (pty.waitUntilQueued (10));
    EXPECT_TRUE (driver.readBytes (buffer, 10));
    EXPECT_EQ (std::string (reinterpret_cast<char*> (buffer), 10), "0123456789");
    std::string rest;
    // Nothing is left over, so the four bytes of the failed read were consumed then and not handed
    // out again.
    EXPECT_FALSE (driver.readString (rest));
}

TEST (SerialPortDriverLinux, EveryOperationOnAClosedDriverFailsAndThePortIsFree)
{
    PseudoTerminal pty;
    const auto name = pty.portName();
    SerialPortDriver driver (name.c_str());

    // Bytes are waiting before the close, so the failing reads below cannot be put down to an
    // empty queue.
    pty.send ("OK\r\n");
    ASSERT_TRUE (pty.waitUntilQueued (4));

    driver.closePort();
    driver.closePort();   // a second close does nothing

    std::string kept = "unchanged";
    char buffer[4] = { 'x', 'x', 'x', 'x' };

    EXPECT_FALSE (driver.readString (kept));
    EXPECT_EQ (kept, "unchanged");
    EXPECT_FALSE (driver.readBytes (buffer, 4));
    EXPECT_EQ (std::string (buffer, 4), "xxxx");
    EXPECT_FALSE (driver.writeString ("AT\r\n"));
    EXPECT_FALSE (driver.writeBytes ("AT", 2));
    EXPECT_EQ (pty.receive (1, std::chrono::milliseconds (50)), "");

    // The port was really released: another driver gets it and the bytes.
    SerialPortDriver next (name.c_str());
    std::string bytes;
    // These bytes were queued before the first driver closed, so neither closing nor opening may
    // discard waiting input.
    EXPECT_TRUE (next.readString (bytes));
    EXPECT_EQ (bytes, "OK\r\n");
}

TEST (SerialPortDriverLinux, ALargeWriteArrivesWholeWhenTheDeviceReadsSlowly)
{
    PseudoTerminal pty;
    const auto name = pty.portName();
    SerialPortDriver driver (name.c_str());

    // Far more than the kernel's buffers hold: the write must wait for room
    // again and again while the device catches up.
    const auto sent = patternBytes (512 * 1024, 7);
    // Only the device thread touches this until the join, and the main thread reads it afterwards,
    // so it needs no lock.
    std::string received;

    std::thread device ([&]
    {
        // The head start lets the writer fill the buffers before anything is taken out.
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        char chunk[512];
        while (received.size() < sent.size())
        {
            pollfd p { pty.master, POLLIN, 0 };
            // If the driver stops short, the thread gives up after 30 seconds without data, so the
            // join below still returns.
            if (::poll (&p, 1, 30000) <= 0)
                break;
            const auto n = ::read (pty.master, chunk, sizeof (chunk));
            if (n <= 0)
                break;
            received.append (chunk, static_cast<std::size_t> (n));
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // The result is kept and checked after the join, since leaving the test with the thread still
    // joinable would end the whole program.
    const bool written = driver.writeBytes (sent.data(), static_cast<uint32_t> (sent.size()));
    device.join();

    EXPECT_TRUE (written);
    EXPECT_EQ (received.size(), sent.size());
    // Compared as a bool, so a mismatch does not print half a megabyte; the size check above tells
    // how much arrived.
    EXPECT_TRUE (received == sent);
}

TEST (SerialPortDriverLinux, AWriteFailsOnceItsDeadlineHasPassedAndThePortStaysUsable)
{
    PseudoTerminal pty;
    const auto name = pty.portName();
    SerialPortDriver driver (name.c_str());

    // The device reads nothing: fill the line's output queue to the brim.
    const int flags = ::fcntl (pty.slave, F_GETFL);
    // Without this the filling write would block for good, as nobody reads. The flag belongs to
    // this opening of the port, so the driver's own descriptor is unaffected.
    ASSERT_EQ (::fcntl (pty.slave, F_SETFL, flags | O_NONBLOCK), 0);
    // The kernel moves queued bytes on to the other side in the background,
    // so keep filling until the queue has stayed full for a while.
    const std::string filler (4096, 'f');
    // Counts the bytes the line accepted, so that exactly this many can be demanded back later.
    std::size_t queued = 0;
    for (;;)
    {
        const auto n = ::write (pty.slave, filler.data(), filler.size());
        if (n > 0) { queued += static_cast<std::size_t> (n); continue; }
        // A full queue or an interrupting signal is expected here; any other error ends the test.
        ASSERT_TRUE (errno == EAGAIN || errno == EINTR);

        pollfd p { pty.slave, POLLOUT, 0 };
        // Only 300 ms without any room counts as full; if room appears sooner, the loop writes
        // again.
        if (::poll (&p, 1, 300) == 0)
            break;
    }

    // 2000 bytes may take 2002 ms; the queue never drains, so the write gives up.
    const auto message = patternBytes (2000);
    EXPECT_FALSE (driver.writeString (message));

    // Once the device reads, the same driver writes again.
    EXPECT_GE (pty.receive (queued).size(), queued);
    // Reads on until 100 ms pass with nothing new, so any part of the timed-out message that got
    // through cannot stand in front of the answer expected below.
    while (! pty.receive (65536, std::chrono::milliseconds (100)).empty()) {}
    EXPECT_TRUE (driver.writeString ("AT\r\n"));
    EXPECT_EQ (pty.receive (4), "AT\r\n");
}
