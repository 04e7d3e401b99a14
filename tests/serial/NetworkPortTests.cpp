// Network ports (rfc2217://, socket://) against Debian's ser2net in front of a
// pseudo-terminal, and against loopback servers that misbehave: the line is
// set up, every byte value crosses both ways, and each failure is named with
// its reason and status text. Everything stays on 127.0.0.1.
//
// The long time-outs below are hang guards, never waited out by a port that works.

#include "LoopbackServers.h"
#include "PseudoTerminal.h"
#include "Ser2Net.h"
#include "TelnetScripts.h"

#include "serial/NetworkSerialPort.h"
#include "serial/SerialPort.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace vx40::test
{

using namespace std::chrono_literals;
using namespace serial;
using serial::NetworkAddress;
using serial::NetworkPortOptions;
using serial::NetworkTransport;

namespace
{
    // Widens each char by itself, which is right for ASCII only; the URLs here are plain ASCII.
    std::wstring wide (const std::string& s)   { return std::wstring (s.begin(), s.end()); }

    // Takes ints because a value such as 255 in a braced list of char would be a narrowing
    // conversion where char is signed.
    std::string bytes (std::initializer_list<int> values)
    {
        std::string s;
        for (const auto v : values)
            s.push_back (static_cast<char> (v));
        return s;
    }

    // Gives 4 x 256 = 1024 bytes, counting up in even rounds and down in odd ones. Where an upward
    // round meets a downward one, two 0xFF bytes stand side by side, and two zeros where it turns
    // up again. The pair matters because telnet sends a data byte 0xFF doubled, so a wrong escape
    // would lose or add one there.
    std::string allByteValues()
    {
        std::string all;
        for (int round = 0; round < 4; ++round)
            for (int i = 0; i < 256; ++i)
                all.push_back (static_cast<char> (round % 2 == 0 ? i : 255 - i));
        return all;
    }

    /** A resolver that knows only the names it is given: no test asks a real one. */
    struct TableResolver final : serial::HostResolver
    {
        std::map<std::string, std::vector<std::string>> table;
        std::vector<std::string> resolve (const std::string& host) override
        {
            // An unknown name gives an empty list, which the failure test expects to be reported
            // as hostNotFound.
            const auto found = table.find (host);
            return found == table.end() ? std::vector<std::string> {} : found->second;
        }
    };

    // Parses the URL and opens it with openNetworkPort directly, so that a test can pass its own
    // resolver and time-outs. A URL that is not a network name fails the check but does not stop
    // the function, since gtest's ASSERT macros cannot be used where a value is returned.
    std::unique_ptr<SerialPort> openUrl (const std::string& url, OpenError& error, const NetworkPortOptions& options = {})
    {
        const auto parsed = serial::parsePortName (url);
        EXPECT_EQ (parsed.kind, serial::ParsedPortName::Kind::network) << url;
        return serial::openNetworkPort (parsed.address, wide (url), error, options);
    }

    /** The terminal's speed as stty reports it from outside. */
    std::string sttySpeed (const std::string& device)
    {
        // The redirection puts stty's error text into the result, so a failed comparison shows why
        // no speed came.
        const auto command = "stty -F " + device + " speed 2>&1";
        std::string out;
        if (auto* pipe = ::popen (command.c_str(), "r"))
        {
            char buffer[256];
            while (std::fgets (buffer, sizeof (buffer), pipe) != nullptr)
                out += buffer;
            ::pclose (pipe);
        }
        // Drops the line end that stty prints, so that the result compares equal to a bare "9600".
        while (! out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }

    /** Reads at the pty's master until `count` bytes came (or a hang guard passed). */
    std::string readAtMaster (const PseudoTerminal& pty, std::size_t count)
    {
        std::string got;
        // The end is looked at between polls of at most 50 ms, so that a line that stays quiet
        // cannot hold the test for longer than the guard.
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (got.size() < count && std::chrono::steady_clock::now() < end)
        {
            pollfd p { pty.master, POLLIN, 0 };
            if (::poll (&p, 1, 50) > 0)
            {
                // The read is not limited to the bytes still missing. Surplus bytes that come
                // along with the last ones are returned too, and make the caller's comparison
                // fail.
                char buffer[4096];
                const auto n = ::read (pty.master, buffer, sizeof (buffer));
                if (n > 0)
                    got.append (buffer, static_cast<std::size_t> (n));
            }
        }
        return got;
    }

    // Collects until `count` bytes came, the line is gone or a read fails, and returns what it has
    // by then. A wait that timed out is no reason to stop: 1000 rounds of 50 ms bound the whole at
    // about 50 s of waiting.
    std::string readFromPort (SerialPort& port, std::size_t count)
    {
        std::string got;
        for (int i = 0; i < 1000 && got.size() < count; ++i)
        {
            if (port.waitForBytes (count - got.size(), 50ms) == WaitResult::gone)
                break;
            // The buffer is larger than what is still missing, so unexpected extra bytes end up in
            // the result instead of staying unseen in the port.
            std::string buffer (65536, '\0');
            std::size_t received = 0;
            if (! port.read (buffer.data(), buffer.size(), received))
                break;
            got.append (buffer, 0, received);
        }
        return got;
    }

    /** A pseudo-terminal in raw mode, so that the line discipline passes every byte. */
    void makeRaw (const PseudoTerminal& pty)
    {
        // The settings belong to the terminal and not to this descriptor, so they also hold for
        // bytes the server passes through it. Without raw mode the line discipline could echo
        // input, turn CR into LF or take a byte such as 0x03 for a control character.
        termios t {};
        ::tcgetattr (pty.slave, &t);
        ::cfmakeraw (&t);
        ::tcsetattr (pty.slave, TCSANOW, &t);
    }
}

//==============================================================================
TEST (NetworkPort, Rfc2217SetsTheLineTo115200WhileConnected)
{
    PseudoTerminal pty;
    // Configured to 9600, so that 115200 at the end can only come from the negotiation.
    Ser2Net server ({ { true, pty.slavePath, "9600n81" } });

    {
        // A client that does not negotiate gets ser2net's own setting.
        const int plain = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        address.sin_port = htons (server.port (0));
        ASSERT_EQ (::connect (plain, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
        std::string speed;
        // A finished connect does not mean that the server has set up the terminal yet, so the
        // speed is asked for up to 100 times, 20 ms apart.
        for (int i = 0; i < 100 && (speed = sttySpeed (pty.slavePath)) != "9600"; ++i)
            std::this_thread::sleep_for (20ms);
        EXPECT_EQ (speed, "9600");
        ::close (plain);
    }

    OpenError error;
    auto port = openUrl (server.url (0), error);
    ASSERT_NE (port, nullptr) << describeOpenError (error);

    // Read once, without a retry loop: the speed must already be set when the open returns. The
    // port is still held here, so the connection is up while stty looks.
    EXPECT_EQ (sttySpeed (pty.slavePath), "115200");
}

// The same 1024 bytes go each way in turn. Under rfc2217 each 0xFF must be escaped and unescaped,
// and under socket it must pass as it is, so one transport's treatment applied to the other would
// show in the comparison.
TEST (NetworkPort, EveryByteValueCrossesBothWaysThroughBothTransports)
{
    for (const bool rfc2217 : { true, false })
    {
        SCOPED_TRACE (rfc2217 ? "rfc2217" : "socket");
        PseudoTerminal pty;
        // Done before the server starts and any byte flows, so that none meets the cooked line
        // discipline.
        makeRaw (pty);
        Ser2Net server ({ { rfc2217, pty.slavePath } });

        OpenError error;
        auto port = openUrl (server.url (0), error);
        ASSERT_NE (port, nullptr) << describeOpenError (error);

        const auto all = allByteValues();
        ASSERT_TRUE (port->write (all.data(), all.size(), 10s));
        EXPECT_EQ (readAtMaster (pty, all.size()), all) << "every 0xFF reached the line once, nothing else came";

        pty.send (all);
        EXPECT_EQ (readFromPort (*port, all.size()), all) << "no telnet byte taken for data, no data byte taken for telnet";
    }
}

TEST (NetworkPort, DiscardInputDropsWhatHasArrived)
{
    PseudoTerminal pty;
    makeRaw (pty);
    Ser2Net server ({ { true, pty.slavePath } });

    OpenError error;
    auto port = openUrl (server.url (0), error);
    ASSERT_NE (port, nullptr) << describeOpenError (error);

    pty.send ("stale answer\r\n");
    // "stale answer\r\n" is 14 bytes. Waiting for all of them makes sure that the discard has the
    // whole text to drop, and that no late part of it can arrive afterwards and look like a failed
    // discard.
    ASSERT_EQ (port->waitForBytes (14, 10s), WaitResult::dataReady);
    ASSERT_TRUE (port->discardInput());

    // The server purges its own buffer when the purge reaches it, which a
    // command sent after it never overtakes; the test's device is quicker.
    std::this_thread::sleep_for (300ms);
    pty.send ("fresh");
    // Any stale byte left over would come first and take the place of "fresh" in the comparison.
    EXPECT_EQ (readFromPort (*port, 5), "fresh");
}

TEST (NetworkPort, AServerThatGoesAwayIsTheLineGoneForEveryCall)
{
    for (const bool rfc2217 : { true, false })
    {
        SCOPED_TRACE (rfc2217 ? "rfc2217" : "socket");
        PseudoTerminal pty;
        Ser2Net server ({ { rfc2217, pty.slavePath } });

        OpenError error;
        auto port = openUrl (server.url (0), error);
        ASSERT_NE (port, nullptr) << describeOpenError (error);

        // The port is already open, so what follows tests an established connection that is lost
        // and not a failed open.
        server.stop();

        EXPECT_EQ (port->waitForBytes (1, 10s), WaitResult::gone);
        // Starts at 1 so that the check below proves that a failed read sets the count to 0.
        std::size_t received = 1;
        char buffer[16];
        EXPECT_FALSE (port->read (buffer, sizeof (buffer), received));
        EXPECT_EQ (received, 0u);

        // The first writes may still be taken by the socket before it knows.
        const std::string data (4096, 'w');
        bool written = true;
        // The loop ends at the first write that fails; up to 20 writes of 4096 bytes are allowed
        // for that. TCP can accept data locally after the other side has closed, and reports the
        // error only on a later call.
        for (int i = 0; i < 20 && written; ++i)
            written = port->write (data.data(), data.size(), 1s);
        EXPECT_FALSE (written);
    }
}

//==============================================================================
namespace
{
    std::string iac (int verb, int option)   { return telnetCommand (verb, option); }

    // The first call sends the text and keeps the connection open; each later call sends nothing
    // and closes if `thenClose` is set. The text therefore goes out a step before the close. The
    // flag is shared through a pointer because the lambda's own captures are const and copies of
    // the script must agree on whether the text was said.
    ScriptedServer::Script sayOnce (std::string text, bool thenClose)
    {
        auto said = std::make_shared<bool> (false);
        return [=] (const std::string&) -> ScriptedServer::Step
        {
            if (*said)
                return { {}, thenClose };
            *said = true;
            return { text, false };
        };
    }
}

// The first table holds URLs whose servers are known beforehand, the second scripted servers whose
// port is known only once they run. Both check the reason, which code can act on, and the exact
// text, which the user reads.
TEST (NetworkPort, EachFailureIsNamedWithItsReasonAndStatusText)
{
    const auto closedPort = std::to_string (unusedLoopbackPort());
    SilentServer silent;
    const auto silentAt = "127.0.0.1:" + std::to_string (silent.port());
    FullBacklogServer full;
    const auto fullAt = "127.0.0.1:" + std::to_string (full.port());

    PseudoTerminal pty;
    // One terminal behind two ports: index 0 speaks RFC 2217 and index 1 is raw. Asking each with
    // the other's scheme gives the two mismatch cases.
    Ser2Net ser2net ({ { true, pty.slavePath }, { false, pty.slavePath } });
    const auto telnetAt = "127.0.0.1:" + std::to_string (ser2net.port (0));
    const auto rawAt = "127.0.0.1:" + std::to_string (ser2net.port (1));

    // The address has an entry of its own because the table answers nothing for a host it lacks,
    // not even for a numeric one. The name with "no-such-host" is left out on purpose.
    TableResolver resolver;
    resolver.table["vx40-device.test"] = { "127.0.0.1" };
    resolver.table["127.0.0.1"] = { "127.0.0.1" };

    NetworkPortOptions options;
    options.resolver = &resolver;
    // The status text counts in whole seconds, so these 1500 ms appear as "within 2 s" in the
    // table below.
    options.connectTimeout = 1500ms;   // the default 5 s goes through vx40ctl in the CLI tests
    options.negotiationTimeout = 1s;

    struct Case
    {
        std::string what;
        std::string url;
        std::function<std::unique_ptr<ScriptedServer>()> server;   // a scripted server at the URL's port, or none
        OpenFailure reason;
        std::string status;
    };

    const auto at = [] (const std::unique_ptr<ScriptedServer>& s) { return "127.0.0.1:" + std::to_string (s->port()); };
    (void) at;

    // Put before a server's text to check that the busy message is still recognised when telnet
    // commands precede it.
    const std::string telnetGreeting = iac (251, 3) + iac (253, 3);

    const Case cases[] = {
        { "host that does not resolve", "rfc2217://vx40-no-such-host.test:2000", nullptr, OpenFailure::hostNotFound,
          "[ERROR]:Host not found: cannot resolve host name \"vx40-no-such-host.test\"" },
        { "nothing listens", "rfc2217://vx40-device.test:" + closedPort, nullptr, OpenFailure::connectionRefused,
          "[ERROR]:Connection refused: nothing accepts connections at vx40-device.test:" + closedPort },
        { "no connection in time", "socket://" + fullAt, nullptr, OpenFailure::connectTimeout,
          "[ERROR]:Connection timed out: no connection to " + fullAt + " within 2 s" },
        { "silent server under rfc2217", "rfc2217://" + silentAt, nullptr, OpenFailure::notRfc2217,
          "[ERROR]:No RFC 2217 server: " + silentAt + " gave no answer to the RFC 2217 negotiation (try socket://" + silentAt + ")" },
        { "raw ser2net port under rfc2217", "rfc2217://" + rawAt, nullptr, OpenFailure::notRfc2217,
          "[ERROR]:No RFC 2217 server: " + rawAt + " gave no answer to the RFC 2217 negotiation (try socket://" + rawAt + ")" },
        { "telnet ser2net port under socket", "socket://" + telnetAt, nullptr, OpenFailure::telnetOnRawPort,
          "[ERROR]:Telnet server on a raw port: " + telnetAt + " speaks telnet: use rfc2217://" + telnetAt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OpenError error;
        EXPECT_EQ (openUrl (c.url, error, options), nullptr);
        EXPECT_EQ (error.reason, c.reason);
        EXPECT_EQ (describeOpenError (error), c.status);
    }

    // Servers that play a part: each serves one client.
    struct Played
    {
        std::string what;
        bool rfc2217;
        ScriptedServer::Script script;
        OpenFailure reason;
        std::string status;   // with HOST for the server's host:port
    };

    // Two cases leave a subnegotiation open and differ in what ends the wait. The short one stays
    // quiet on an open connection until the 1 s negotiation time-out. The one with 200000 bytes
    // passes the 16 KB limit and must be ended by its size, with a reason of its own.
    const Played played[] = {
        { "ser2net's busy text under rfc2217", true, sayOnce (telnetGreeting + "Port already in use\r\n", true), OpenFailure::busy,
          "[ERROR]:Error opening serial port: in use by another client of HOST" },
        { "ser2net's busy text under socket", false, sayOnce ("Port's device already in use\r\n", true), OpenFailure::busy,
          "[ERROR]:Error opening serial port: in use by another client of HOST" },
        { "closed during negotiation", true, sayOnce (telnetGreeting, true), OpenFailure::gone,
          "[ERROR]:Specified port does not exist: HOST closed the connection while it was set up" },
        { "COM-PORT-OPTION refused", true, sayOnce (iac (254, 44), false), OpenFailure::notRfc2217,
          "[ERROR]:No RFC 2217 server: HOST refused the COM-PORT-OPTION (try socket://HOST)" },
        { "data in place of negotiation", true, sayOnce ("\r\nOK\r\n\r\nOK\r\n", false), OpenFailure::notRfc2217,
          "[ERROR]:No RFC 2217 server: HOST gave no answer to the RFC 2217 negotiation (try socket://HOST)" },
        { "negotiation cut in the middle", true, sayOnce (iac (253, 44) + bytes ({ 255, 250, 44, 101, 0 }), false), OpenFailure::settingsRefused,
          "[ERROR]: error setting comm state. \n\tOne of these parameters couldn't be set: {BaudRate, ByteSize, StopBits, Parity, fOutxCtsFlow, fOutxDsrFlow}"
          ": HOST did not confirm 115200 baud within 1 s" },
        // A negotiation is a few dozen bytes: 200 KB of it is a flood, ended at its budget.
        { "subnegotiation that never ends", true, sayOnce (iac (253, 44) + bytes ({ 255, 250, 44, 101 }) + std::string (200000, 'x'), false),
          OpenFailure::answerTooLong,
          "[ERROR]:Error opening serial port: HOST sent more than 16 KB of telnet commands without confirming the line settings" },
        { "9600 baud only", true, only9600BaudServer(), OpenFailure::settingsRefused,
          "[ERROR]: error setting comm state. \n\tOne of these parameters couldn't be set: {BaudRate, ByteSize, StopBits, Parity, fOutxCtsFlow, fOutxDsrFlow}"
          ": HOST will not take 115200 8N1 (it set 9600 baud)" },
    };

    for (const auto& p : played)
    {
        SCOPED_TRACE (p.what);
        ScriptedServer server (p.script);
        const auto host = "127.0.0.1:" + std::to_string (server.port());
        auto status = p.status;
        for (auto pos = status.find ("HOST"); pos != std::string::npos; pos = status.find ("HOST"))
            status.replace (pos, 4, host);

        OpenError error;
        auto options2 = options;
        // With no time for retries, a busy answer is reported from the first attempt. Each
        // scripted server serves one client, so a second attempt would not meet the same answer.
        options2.busyRetryTime = 0ms;
        EXPECT_EQ (openUrl ((p.rfc2217 ? "rfc2217://" : "socket://") + host, error, options2), nullptr);
        EXPECT_EQ (error.reason, p.reason);
        EXPECT_EQ (describeOpenError (error), status);
    }
}

TEST (NetworkPort, AFloodOfTelnetCommandsAfterTheSetupNeverBecomesData)
{
    // 20000 rounds of three commands come to about 160 KB, far above the 16 KB allowed during the
    // setup. The port must survive it, so that limit may not be applied once the line is set.
    std::string flood;
    for (int i = 0; i < 20000; ++i)
        flood += iac (251, 3) + bytes ({ 255, 241 }) + iac (253, 99);
    flood += "\r\nOK\r\n";

    ScriptedServer server (comPortServer ({ 101, 0, 1, 194, 0 }, flood));
    OpenError error;
    auto port = openUrl ("rfc2217://127.0.0.1:" + std::to_string (server.port()), error);
    ASSERT_NE (port, nullptr) << describeOpenError (error);

    // The six bytes stand behind the whole flood, so the port must work through all of it before
    // they can be read.
    EXPECT_EQ (readFromPort (*port, 6), "\r\nOK\r\n");

    // The declines it had to send went out, and nothing of the flood came back as data.
    for (int i = 0; i < 100 && server.received().find (iac (252, 99)) == std::string::npos; ++i)
        std::this_thread::sleep_for (20ms);
    // The flood's 253 for option 99 has to be answered with 252 for the same option. Finding that
    // at the server shows that the commands were handled and not merely skipped.
    EXPECT_NE (server.received().find (iac (252, 99)), std::string::npos);
    // The result must be timedOut and not gone: no further data came, and the connection is still
    // up.
    EXPECT_EQ (port->waitForBytes (1, 200ms), WaitResult::timedOut);
}

TEST (NetworkPort, InvalidUrlsAreRefusedBeforeAnythingIsOpened)
{
    OpenError error;
    // Uses openSerialPort, since openUrl expects a name that parses as a network port. The text
    // must name the number as it was typed and the range it breaks.
    EXPECT_EQ (openSerialPort (L"rfc2217://127.0.0.1:99999", error), nullptr);
    EXPECT_EQ (error.reason, OpenFailure::invalidPortName);
    EXPECT_EQ (describeOpenError (error), "[ERROR]:Invalid port name: port number 99999 is out of range (1 to 65535)");

    // An unknown scheme is an invalid name too, even with a host and port that are well formed.
    EXPECT_EQ (openSerialPort (L"telnet://127.0.0.1:2000", error), nullptr);
    EXPECT_EQ (error.reason, OpenFailure::invalidPortName);
}

} // namespace vx40::test
