// vx40ctl run as a program on network ports (rfc2217://, socket://): each way
// a network port fails, as a script sees it (the status text on standard
// error, the exit status, the JSON outcome); network and local ports in one
// command; and how vx40ctl's lines name a URL port. The servers are Debian's
// ser2net in front of simulated devices, and loopback servers that misbehave.
// Everything stays on 127.0.0.1 and ::1.

#include "FleetFixture.h"
#include "LoopbackServers.h"
#include "Mp3Fixtures.h"
#include "PseudoTerminal.h"
#include "Ser2Net.h"
#include "TelnetScripts.h"

#include <jobs/VisibleText.h>

#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <set>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vx40::test
{

using namespace vx40::test::fleet;

namespace
{
    std::string loopback (uint16_t port)   { return "127.0.0.1:" + std::to_string (port); }

    /** A plain TCP client of a loopback port that only holds the connection:
        the client a second one finds in its way. */
    struct HeldConnection
    {
        explicit HeldConnection (uint16_t port)
        {
            fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            address.sin_port = htons (port);
            if (fd < 0 || ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
                throw std::runtime_error ("cannot connect to loopback port " + std::to_string (port));

            // ser2net takes its device for this client a moment after the connect.
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
        }

        ~HeldConnection()   { ::close (fd); }

        int fd = -1;
    };

    /** The one JSON object of a run on one port, and its checks. */
    void expectOneFailedObject (const ChildResult& r, const std::string& url, const std::string& status)
    {
        const auto objects = jsonLines (r.out);
        ASSERT_EQ (objects.size(), 1u) << r.out;
        EXPECT_EQ (field (objects[0], "port"), url);
        EXPECT_EQ (field (objects[0], "outcome"), "portFailed");
        EXPECT_EQ (field (objects[0], "status"), status);
        EXPECT_EQ (static_cast<juce::int64> (objects[0]["bytes"]), 0);
    }
}

//==============================================================================
TEST (VX40CtlNetwork, EachFailureOfANetworkPortIsItsStatusTextExitOneAndPortFailed)
{
    Fleet fleet ({});

    const auto closedPort = unusedLoopbackPort();
    FullBacklogServer full;
    SilentServer silent;
    ScriptedServer slowLine (only9600BaudServer(), std::chrono::seconds (30));

    // One ser2net for the wrong-protocol cases, another whose ports are held;
    // each port on a line of its own, as the cases run side by side (two
    // ports of one line would be "in use" for each other).
    PseudoTerminal telnetLine, rawLine, heldLineA, heldLineB;
    Ser2Net ser2net ({ { true, telnetLine.slavePath }, { false, rawLine.slavePath } });
    Ser2Net held ({ { true, heldLineA.slavePath }, { false, heldLineB.slavePath } });
    const HeldConnection holderA (held.port (0)), holderB (held.port (1));

    const auto telnetAt = loopback (ser2net.port (0));
    const auto rawAt = loopback (ser2net.port (1));
    const auto fullAt = loopback (full.port());
    const auto silentAt = loopback (silent.port());
    const auto slowAt = loopback (slowLine.port());
    const auto heldTelnetAt = loopback (held.port (0));
    const auto heldRawAt = loopback (held.port (1));
    const std::string settingsText = "[ERROR]: error setting comm state. \n\tOne of these parameters couldn't be set: "
                                     "{BaudRate, ByteSize, StopBits, Parity, fOutxCtsFlow, fOutxDsrFlow}: ";

    struct Case
    {
        std::string what;
        std::string url;
        std::string status;
    };

    const Case cases[] = {
        { "port number out of range", "rfc2217://127.0.0.1:99999",
          "[ERROR]:Invalid port name: port number 99999 is out of range (1 to 65535)" },
        { "unknown scheme", "bad://x",
          "[ERROR]:Invalid port name: unknown scheme \"bad://\" (use rfc2217://HOST:PORT or socket://HOST:PORT)" },
        { "a slash short", "rfc2217:/" + loopback (closedPort),
          "[ERROR]:Invalid port name: did you mean rfc2217://" + loopback (closedPort) + "?" },
        { "no colon", "rfc2217//" + loopback (closedPort),
          "[ERROR]:Invalid port name: did you mean rfc2217://" + loopback (closedPort) + "?" },
        { "no scheme", loopback (closedPort),
          "[ERROR]:Invalid port name: did you mean rfc2217://" + loopback (closedPort) + " or socket://" + loopback (closedPort) + "?" },
        { "nothing listens", "rfc2217://" + loopback (closedPort),
          "[ERROR]:Connection refused: nothing accepts connections at " + loopback (closedPort) },
        { "nothing listens at ::1", "socket://[::1]:" + std::to_string (closedPort),
          "[ERROR]:Connection refused: nothing accepts connections at [::1]:" + std::to_string (closedPort) },
        { "no connection within vx40ctl's 5 s", "socket://" + fullAt,
          "[ERROR]:Connection timed out: no connection to " + fullAt + " within 5 s" },
        { "a second client of a ser2net telnet port", "rfc2217://" + heldTelnetAt,
          "[ERROR]:Error opening serial port: in use by another client of " + heldTelnetAt },
        { "a second client of a ser2net raw port", "socket://" + heldRawAt,
          "[ERROR]:Error opening serial port: in use by another client of " + heldRawAt },
        { "a server that never speaks", "rfc2217://" + silentAt,
          "[ERROR]:No RFC 2217 server: " + silentAt + " gave no answer to the RFC 2217 negotiation (try socket://" + silentAt + ")" },
        { "ser2net's raw port under rfc2217", "rfc2217://" + rawAt,
          "[ERROR]:No RFC 2217 server: " + rawAt + " gave no answer to the RFC 2217 negotiation (try socket://" + rawAt + ")" },
        { "a server that sets 9600 baud only", "rfc2217://" + slowAt,
          settingsText + slowAt + " will not take 115200 8N1 (it set 9600 baud)" },
        { "ser2net's telnet port under socket", "socket://" + telnetAt,
          "[ERROR]:Telnet server on a raw port: " + telnetAt + " speaks telnet: use rfc2217://" + telnetAt },
    };

    // All at once: the slow ones (5 s, 3 s) wait side by side. The servers
    // above each take the one client its case sends.
    std::list<ChildProcess> children;
    for (const auto& c : cases)
        children.emplace_back (VX40CTL_PROGRAM, fleet.setup ({ "read-list", "--port", c.url, "--json", "-o", "list.txt" }));

    auto child = children.begin();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto r = (child++)->wait();

        EXPECT_EQ (r.exitStatus, 1) << r.err;
        // Standard error shows the status on one line, a line break in it
        // as \n; the JSON object holds it as it is.
        EXPECT_EQ (r.err, jobs::visibleText (c.status) + "\n");
        expectOneFailedObject (r, c.url, c.status);
    }

    // A port that failed is a job like another: each is in the job log.
    EXPECT_EQ (fleet.logLines().size(), std::size (cases));
}

// A name that resolves nowhere must not be asked of a DNS server: this
// machine's resolver sends even the reserved ".invalid" names out (checked
// with strace: getent hosts x.invalid sends a query to the nameserver of
// /etc/resolv.conf). So vx40ctl runs in a mount namespace of its own whose
// nsswitch.conf has the host database in /etc/hosts alone; the mount must work
// before vx40ctl starts ("&&"), or the case is skipped. The same failure
// with a resolver that knows no names is in NetworkPortTests.
TEST (VX40CtlNetwork, AHostThatDoesNotResolveIsHostNotFound)
{
    Fleet fleet ({});
    const auto filesOnly = fleet.scratch / "nsswitch.conf";
    writeFileContents (filesOnly, "hosts: files\n");

    const auto inNamespace = [&] (std::vector<std::string> command)
    {
        auto setup = fleet.setup ({ "-m", "sh", "-c", "mount --bind \"$0\" /etc/nsswitch.conf && exec \"$@\"", filesOnly.string() });
        setup.arguments.insert (setup.arguments.end(), command.begin(), command.end());
        return runChild ("/usr/bin/unshare", setup);
    };

    const auto probe = inNamespace ({ "cat", "/etc/nsswitch.conf" });
    if (probe.exitStatus != 0 || probe.out != "hosts: files\n")
        GTEST_SKIP() << "no private mount namespace here (unshare -m, mount --bind): " << probe.err;

    const std::string url = "rfc2217://vx40-no-such-host.invalid:2000";
    const std::string status = "[ERROR]:Host not found: cannot resolve host name \"vx40-no-such-host.invalid\"";
    const auto r = inNamespace ({ VX40CTL_PROGRAM, "read-list", "--port", url, "--json", "-o", "list.txt" });

    EXPECT_EQ (r.exitStatus, 1) << r.err;
    EXPECT_EQ (r.err, status + "\n");
    expectOneFailedObject (r, url, status);
}

//==============================================================================
TEST (VX40CtlNetwork, AGongGoesToFourNetworkAndTwoLocalPortsInOneCommand)
{
    Fleet fleet ({ "VX40_AT_PORT_1", "VX40_AT_PORT_2" });

    std::list<SimulatorOnPseudoTerminal> far;
    for (int i = 0; i < 4; ++i)
        far.emplace_back (lineRate);

    std::vector<Ser2Net::Connection> connections;
    const bool rfc2217[] = { true, true, false, false };
    auto device = far.begin();
    for (const auto telnet : rfc2217)
        connections.push_back ({ telnet, (device++)->simulator.slavePath() });
    Ser2Net ser2net (connections);

    const auto gong = mp3TestData (6010, 9);
    writeFileContents (fleet.work / "door.mp3", gong);

    std::vector<std::string> ports, labels;
    for (std::size_t i = 0; i < 4; ++i)
    {
        ports.push_back (ser2net.url (i));
        labels.push_back (ser2net.url (i));   // its URL, which --port takes back
    }
    for (const auto& name : fleet.linkNames)
    {
        ports.push_back (fleet.link (name));
        labels.push_back (name);
    }

    std::vector<std::string> arguments { "write-gong", "--json" };
    for (const auto& port : ports)
        arguments.insert (arguments.end(), { "--port", port });
    arguments.push_back ("door.mp3");

    const auto r = fleet.run (arguments);
    EXPECT_EQ (r.exitStatus, 0) << r.err;

    // One line per device, as each ended, each by its label, and the sum.
    auto lines = linesOf (r.err);
    ASSERT_EQ (lines.size(), 7u) << r.err;
    EXPECT_EQ (lines.back(), "6 of 6 succeeded");
    lines.pop_back();
    for (const auto& label : labels)
    {
        SCOPED_TRACE (label);
        const auto prefix = label + ": Gong file written (";
        EXPECT_EQ (std::count_if (lines.begin(), lines.end(), [&] (const std::string& l) { return l.rfind (prefix, 0) == 0; }), 1)
            << r.err;
    }

    // The objects in the order the ports were given; every device has the gong.
    const auto objects = jsonLines (r.out);
    ASSERT_EQ (objects.size(), 6u) << r.out;
    for (std::size_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (ports[i]);
        EXPECT_EQ (field (objects[i], "port"), ports[i]);
        EXPECT_EQ (field (objects[i], "outcome"), "succeeded");
        EXPECT_EQ (static_cast<juce::int64> (objects[i]["bytes"]), static_cast<juce::int64> (gong.size()));
    }

    for (auto& d : far)
        EXPECT_EQ (d.file ("gong.mp3"), gong);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ (fleet.device (i).file ("gong.mp3"), gong);

    // The job log names a network port as the lines and --json do: by its URL,
    // which is also the name the window lists and logs it by (NetworkPortListTests).
    std::multiset<std::string> logged;
    for (const auto& line : fleet.logLines())
        logged.insert (field (line, "portName"));
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ (logged.count (ports[i]), 1u) << ports[i];
}

TEST (VX40CtlNetwork, ANetworkPortIsLabelledByItsUrlAndAnInvalidUrlAsTyped)
{
    Fleet fleet ({ "VX40_AT_PORT_1" });
    fleet.device (0).putFile ("phone_numbers.txt", "+49 30 1000\r\n");
    const auto closed = std::to_string (unusedLoopbackPort());

    struct Port
    {
        std::string given;
        std::string label;
        std::string status;   // empty: succeeds
    };

    const Port ports[] = {
        { "rfc2217://127.0.0.1:" + closed, "rfc2217://127.0.0.1:" + closed,
          "[ERROR]:Connection refused: nothing accepts connections at 127.0.0.1:" + closed },
        { "socket://[::1]:" + closed, "socket://[::1]:" + closed,
          "[ERROR]:Connection refused: nothing accepts connections at [::1]:" + closed },
        { "bad://x", "bad://x",
          "[ERROR]:Invalid port name: unknown scheme \"bad://\" (use rfc2217://HOST:PORT or socket://HOST:PORT)" },
        { "socket://127.0.0.1:80/path", "socket://127.0.0.1:80/path",
          "[ERROR]:Invalid port name: \"/path\" after the port number in \"socket://127.0.0.1:80/path\": nothing may follow it" },
        { fleet.link ("VX40_AT_PORT_1"), "VX40_AT_PORT_1", "" },
    };

    std::vector<std::string> arguments { "read-list", "-o", "lists" };
    for (const auto& port : ports)
        arguments.insert (arguments.end(), { "--port", port.given });

    const auto r = fleet.run (arguments);
    EXPECT_EQ (r.exitStatus, 1) << r.err;

    auto lines = linesOf (r.err);
    ASSERT_EQ (lines.size(), std::size (ports) + 1) << r.err;
    EXPECT_EQ (lines.back(), "1 of 5 succeeded; failed: rfc2217://127.0.0.1:" + closed + ", socket://[::1]:" + closed
                             + ", bad://x, socket://127.0.0.1:80/path");
    lines.pop_back();

    for (const auto& port : ports)
    {
        SCOPED_TRACE (port.given);
        const auto expected = port.label + ": " + (port.status.empty() ? std::string ("Ready (") : port.status + " (");
        EXPECT_EQ (std::count_if (lines.begin(), lines.end(), [&] (const std::string& l) { return l.rfind (expected, 0) == 0; }), 1)
            << r.err;
    }

    // A network unit's label, pasted back into --port, is the same port again.
    for (const auto& port : { ports[0], ports[1] })
    {
        SCOPED_TRACE (port.label);
        const auto again = fleet.run ({ "read-list", "-o", "lists", "--port", port.label });
        EXPECT_EQ (again.exitStatus, 1) << again.err;
        EXPECT_EQ (again.err.rfind (port.status, 0), 0u) << again.err;
    }
}

} // namespace vx40::test
