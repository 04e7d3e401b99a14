// The Linux serial seam itself, where the driver's fixed settings do not reach:
// what a fresh port reports, Win32 time-out meanings, and a line that goes away.

#include "PseudoTerminal.h"

#include "serial/SerialPlatform.h"

#include <functional>
#include <thread>

namespace sp = serialplatform;

namespace
{
    /** A pseudo-terminal opened through the seam, in raw mode as the driver leaves it. */
    struct OpenedPort
    {
        // The destructor body runs before the members are destroyed, so the port handle is closed
        // while the pseudo-terminal still exists.
        PseudoTerminal pty;
        sp::PortHandle handle = sp::invalidHandle;

        // Failures throw here because the ASSERT macros return from their function, which a
        // constructor does not allow. The exception ends the test before it can use a half-made
        // port.
        OpenedPort()
        {
            const auto name = pty.portName();
            if (sp::openPort (name.c_str(), handle) != sp::OpenResult::ok)
                throw std::runtime_error ("cannot open the pseudo-terminal");

            // The state is read first and only the baud rate replaced, so each other field goes
            // back exactly as the port reported it.
            sp::CommState state;
            if (! sp::getCommState (handle, state))
                throw std::runtime_error ("getCommState failed");
            state.baudRate = 115200;
            if (! sp::setCommState (handle, state))
                throw std::runtime_error ("setCommState failed");
        }

        ~OpenedPort()   { sp::closePort (handle); }

        // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test
        // carries on.
        void setTimeouts (sp::CommTimeouts timeouts)
        {
            ASSERT_TRUE (sp::setCommTimeouts (handle, timeouts));
        }
    };

    // In Win32 terms, a maximal interval with both read totals at zero makes a read return at once
    // with whatever is queued. A write gets 1 ms per byte plus 2 ms, so 4 bytes may take 6 ms.
    constexpr sp::CommTimeouts driverTimeouts { sp::maxDword, 0, 0, 1, 2 };
}

TEST (SerialPlatformLinux, AFreshPortReportsNoTimeoutsAndKeepsWhatIsSet)
{
    PseudoTerminal pty;
    const auto name = pty.portName();
    sp::PortHandle handle = sp::invalidHandle;
    ASSERT_EQ (sp::openPort (name.c_str(), handle), sp::OpenResult::ok);

    // Filled with nines so that the zeros checked below can only come from the call, not from the
    // initial values.
    sp::CommTimeouts fresh { 9, 9, 9, 9, 9 };
    EXPECT_TRUE (sp::getCommTimeouts (handle, fresh));
    EXPECT_EQ (fresh.readIntervalTimeout, 0u);
    EXPECT_EQ (fresh.readTotalTimeoutConstant, 0u);
    EXPECT_EQ (fresh.writeTotalTimeoutMultiplier, 0u);
    EXPECT_EQ (fresh.writeTotalTimeoutConstant, 0u);

    EXPECT_TRUE (sp::setCommTimeouts (handle, driverTimeouts));
    sp::CommTimeouts kept;
    EXPECT_TRUE (sp::getCommTimeouts (handle, kept));
    EXPECT_EQ (kept.readIntervalTimeout, sp::maxDword);
    EXPECT_EQ (kept.writeTotalTimeoutMultiplier, 1u);
    EXPECT_EQ (kept.writeTotalTimeoutConstant, 2u);

    sp::closePort (handle);
}

TEST (SerialPlatformLinux, LineSettingsReadBackAsApplied)
{
    OpenedPort port;

    // A pseudo-terminal always stays 8 bits without parity, so only the
    // settings it can hold are varied here.
    struct Case { uint32_t baud; uint8_t stopBits; bool cts; speed_t code; };
    // Stop bits use the Win32 codes: 0 is one stop bit, 2 is two. The rows run in order on one
    // port, each starting from what the last one left, so two stop bits and CTS flow control must
    // be switched off again as well as on.
    const Case cases[] =
    {
        { 9600,   2, true,  B9600 },
        { 57600,  0, false, B57600 },
        { 921600, 2, false, B921600 },
        { 115200, 0, false, B115200 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.baud);
        sp::CommState state;
        ASSERT_TRUE (sp::getCommState (port.handle, state));
        state.baudRate = c.baud;
        state.stopBits = c.stopBits;
        state.outxCtsFlow = c.cts;
        ASSERT_TRUE (sp::setCommState (port.handle, state));

        sp::CommState back;
        ASSERT_TRUE (sp::getCommState (port.handle, back));
        EXPECT_EQ (back.baudRate, c.baud);
        EXPECT_EQ (back.stopBits, c.stopBits);
        EXPECT_EQ (back.outxCtsFlow, c.cts);
        EXPECT_EQ (back.byteSize, 8);
        EXPECT_EQ (back.parity, 0);

        // Reading the terminal's own termios checks the settings apart from getCommState, which
        // would agree with setCommState even if both shared the same wrong mapping.
        const termios t = port.pty.lineSettings();
        EXPECT_EQ (cfgetospeed (&t), c.code);
        EXPECT_EQ ((t.c_cflag & CRTSCTS) != 0, c.cts);
    }

    // What the port cannot do is refused, not half applied.
    struct Refused { const char* what; std::function<void (sp::CommState&)> change; };
    // Each row spoils one field of a state just read from the port, so the refusal can be put down
    // to that field. Parity 2 is even parity, a valid Win32 value unlike 5, and is refused only
    // because this line cannot hold it.
    const Refused refused[] =
    {
        { "unknown baud rate",   [] (sp::CommState& s) { s.baudRate = 123456; } },
        { "nine data bits",      [] (sp::CommState& s) { s.byteSize = 9; } },
        { "1.5 stop bits",       [] (sp::CommState& s) { s.stopBits = 1; } },
        { "unknown parity",      [] (sp::CommState& s) { s.parity = 5; } },
        { "DSR flow control",    [] (sp::CommState& s) { s.outxDsrFlow = true; } },
        { "parity on a pty",     [] (sp::CommState& s) { s.parity = 2; } },
    };

    for (const auto& r : refused)
    {
        SCOPED_TRACE (r.what);
        sp::CommState state;
        ASSERT_TRUE (sp::getCommState (port.handle, state));
        r.change (state);
        EXPECT_FALSE (sp::setCommState (port.handle, state));
        EXPECT_NE (sp::lastErrorCode(), 0u);
    }
}

TEST (SerialPlatformLinux, ReadsFollowTheWin32TimeoutMeaning)
{
    struct Case
    {
        const char* what;
        sp::CommTimeouts timeouts;
        uint32_t asked;
        std::vector<std::string> arrivals;   // sent one after the other, the later ones while the read waits
        std::string expected;
    };

    // The fourth row waits out its 50 ms. In the fifth, "abc" is half of the 6 bytes asked for, so
    // the read must go on until "def" completes them, long before the 60 s total. In the last,
    // maximal interval and multiplier mean "wait for the first bytes only": the empty first
    // arrival leaves the queue empty, and the read ends with the 3 bytes of "xyz" although 8 were
    // asked for.
    const Case cases[] =
    {
        { "at once, nothing there",           driverTimeouts,                  8, {},               "" },
        { "at once, what is there",           driverTimeouts,                  8, { "abc" },        "abc" },
        { "at once, never more than asked",   driverTimeouts,                  2, { "abc" },        "ab" },
        { "total deadline, nothing comes",    { 0, 0, 50, 0, 0 },              8, {},               "" },
        { "total deadline, waits for all",    { 0, 0, 60000, 0, 0 },           6, { "abc", "def" }, "abcdef" },
        { "return on first bytes",            { sp::maxDword, sp::maxDword, 60000, 0, 0 }, 8, { "", "xyz" }, "xyz" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OpenedPort port;
        port.setTimeouts (c.timeouts);

        if (! c.arrivals.empty())
        {
            port.pty.send (c.arrivals.front());
            // Without this wait, a read that returns at once could run before the bytes have
            // crossed the pseudo-terminal and find nothing.
            ASSERT_TRUE (port.pty.waitUntilQueued (static_cast<int> (c.arrivals.front().size())));
        }

        std::thread device ([&]
        {
            // Starts at the second arrival, as the first is already queued. With none or one the
            // loop body never runs and the thread ends at once.
            for (std::size_t i = 1; i < c.arrivals.size(); ++i)
            {
                // Gives the read time to start waiting first. Should it start late, the bytes are
                // simply queued already and the expected result is the same.
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
                port.pty.send (c.arrivals[i]);
            }
        });

        std::string buffer (c.asked, '\0');
        // An impossible count, so a read that leaves it unset fails the range check below.
        uint32_t got = 12345;
        const bool ok = sp::readPort (port.handle, buffer.data(), c.asked, got);
        // Joined before any ASSERT can return early, since destroying a thread that is still
        // joinable ends the whole process.
        device.join();

        EXPECT_TRUE (ok);
        ASSERT_LE (got, c.asked);
        EXPECT_EQ (buffer.substr (0, got), c.expected);
    }
}

TEST (SerialPlatformLinux, AWriteThatRunsOutOfTimeHandsOverPartOfTheBytes)
{
    OpenedPort port;
    // No time per byte and a constant of 200 ms, so the whole write gets 200 ms whatever its size.
    port.setTimeouts ({ sp::maxDword, 0, 0, 0, 200 });

    // Nobody reads the other end: only what the kernel buffers take goes out.
    const auto bytes = patternBytes (1024 * 1024);
    uint32_t written = 0;
    // Running out of time counts as success, as in Win32: only comparing the written count with
    // the size asked for reveals a short write.
    EXPECT_TRUE (sp::writePort (port.handle, bytes.data(), static_cast<uint32_t> (bytes.size()), written));
    EXPECT_GT (written, 0u);
    EXPECT_LT (written, bytes.size());
    // The bytes that went out must be an unbroken run from the start, so that a caller could
    // resume at this offset.
    EXPECT_EQ (port.pty.receive (written), bytes.substr (0, written));
}

TEST (SerialPlatformLinux, WaitForInputTellsDataTimeOutAndAVanishedLineApart)
{
    struct Case
    {
        const char* what;
        std::function<void (PseudoTerminal&)> device;
        uint32_t timeoutMs;
        sp::WaitResult expected;
    };

    const Case cases[] =
    {
        { "data already there",   [] (PseudoTerminal& p) { p.send ("x"); p.waitUntilQueued (1); }, 60000, sp::WaitResult::dataReady },
        { "nothing comes",        [] (PseudoTerminal&) {},                                          30,    sp::WaitResult::timedOut },
        { "other end closed",     [] (PseudoTerminal& p) { p.closeMaster(); },                     60000, sp::WaitResult::gone },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OpenedPort port;
        // Runs to its end before the wait begins, so the data or the hang-up is already in place
        // and no row depends on thread timing.
        c.device (port.pty);
        EXPECT_EQ (sp::waitForInput (port.handle, c.timeoutMs), c.expected);
    }
}

TEST (SerialPlatformLinux, WaitForBytesLetsAPieceGatherButNeverWaitsPastTheLine)
{
    struct Case
    {
        const char* what;
        std::function<void (PseudoTerminal&)> device;
        // A goal rather than a promise: with 2 of 64 bytes there after 50 ms the result is still
        // dataReady, and only an empty queue gives timedOut.
        uint32_t count;
        uint32_t timeoutMs;
        sp::WaitResult expected;
    };

    // Long time-outs are never waited out: a case that got it wrong would hang
    // the test (a guard, not a timing check).
    const Case cases[] =
    {
        { "the piece is there",         [] (PseudoTerminal& p) { p.send (std::string (64, 'x')); p.waitUntilQueued (64); }, 64, 60000, sp::WaitResult::dataReady },
        { "fewer bytes when time is up", [] (PseudoTerminal& p) { p.send ("xy"); p.waitUntilQueued (2); },                  64, 50,    sp::WaitResult::dataReady },
        { "nothing comes",              [] (PseudoTerminal&) {},                                                            64, 50,    sp::WaitResult::timedOut },
        { "the line goes",              [] (PseudoTerminal& p) { p.closeMaster(); },                                        64, 60000, sp::WaitResult::gone },
        { "the piece arrives later",
          [] (PseudoTerminal& p)
          {
              p.send ("x");
              p.waitUntilQueued (1);
              // The 63 bytes join the one already queued to make up the 64. The thread is detached
              // so that this function returns and the wait can start, and it copies the descriptor
              // so as not to hold a reference to the pseudo-terminal.
              std::thread ([fd = p.master] { std::this_thread::sleep_for (std::chrono::milliseconds (30));
                                             const std::string rest (63, 'y'); (void) ::write (fd, rest.data(), rest.size()); }).detach();
          },
          64, 60000, sp::WaitResult::dataReady },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new port for each row, because unread bytes or a closed line would otherwise spill
        // into the next one.
        OpenedPort port;
        c.device (port.pty);
        EXPECT_EQ (sp::waitForBytes (port.handle, c.count, c.timeoutMs), c.expected);
    }
}

TEST (SerialPlatformLinux, AVanishedLineFailsReadsAndWrites)
{
    OpenedPort port;
    port.setTimeouts (driverTimeouts);

    char buffer[8] = {};
    uint32_t got = 99;
    EXPECT_TRUE (sp::readPort (port.handle, buffer, sizeof (buffer), got)) << "an empty queue is not a failure";
    EXPECT_EQ (got, 0u);

    // The device end closes (like an unplugged adapter, the line is hung up):
    // a read now finds nothing forever and must say so instead of "0 bytes".
    port.pty.closeMaster();

    // The count is 0 here just as for the empty queue above, so the return value alone tells a
    // lost line from a quiet one.
    EXPECT_FALSE (sp::readPort (port.handle, buffer, sizeof (buffer), got));
    EXPECT_EQ (got, 0u);

    uint32_t written = 0;
    // A lost line must return false, unlike a write that merely runs out of time, which returns
    // true with a short count.
    EXPECT_FALSE (sp::writePort (port.handle, "AT\r\n", 4, written));
}

