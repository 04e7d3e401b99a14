// Port names that are URLs: which are taken, as what, and why the others are
// refused before anything is opened.

#include "serial/PortUrl.h"
#include "serial/SerialPort.h"
#include "serial/TextConversion.h"

#include <gtest/gtest.h>

namespace vx40::test
{

using serial::NetworkTransport;
using serial::ParsedPortName;
using serial::parsePortName;

// Positive cases: parsePortName must return kind network and split the name into transport, host
// and port. Each row holds the input followed by the four values expected from it, so a new
// accepted form needs only a new row.
TEST (PortUrl, NetworkNamesAreTakenWithTheirTransportHostAndPort)
{
    // host is expected without the IPv6 brackets, while hostAndPort has them again. Without them
    // the colon before the port could not be told from those of the address.
    struct Case { std::string name; NetworkTransport transport; std::string host; uint16_t port; std::string hostAndPort; };

    const Case cases[] = {
        { "rfc2217://127.0.0.1:2000",        NetworkTransport::rfc2217, "127.0.0.1",        2000,  "127.0.0.1:2000" },
        { "socket://localhost:1",            NetworkTransport::socket,  "localhost",        1,     "localhost:1" },
        { "RFC2217://Device-7.lab_net:65535", NetworkTransport::rfc2217, "Device-7.lab_net", 65535, "Device-7.lab_net:65535" },
        { "rfc2217://[::1]:3001",            NetworkTransport::rfc2217, "::1",              3001,  "[::1]:3001" },
        { "socket://[fe80::1%eth0]:80",      NetworkTransport::socket,  "fe80::1%eth0",     80,    "[fe80::1%eth0]:80" },
        { "socket://[::ffff:127.0.0.1]:7",   NetworkTransport::socket,  "::ffff:127.0.0.1", 7,     "[::ffff:127.0.0.1]:7" },
        { "socket://rfc2217:2000",           NetworkTransport::socket,  "rfc2217",          2000,  "rfc2217:2000" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto parsed = parsePortName (c.name);
        // Fatal on purpose: the address is only worth comparing once the name was taken as a
        // network one. A failure here ends the whole test, so later rows are not tried, and the
        // parser's own problem text is printed as the reason.
        ASSERT_EQ (parsed.kind, ParsedPortName::Kind::network) << parsed.problem;
        EXPECT_EQ (parsed.address.transport, c.transport);
        EXPECT_EQ (parsed.address.host, c.host);
        EXPECT_EQ (parsed.address.port, c.port);
        // The label is put together from host and port, so "::1" and 3001 must give "[::1]:3001".
        EXPECT_EQ (parsed.address.hostAndPort(), c.hostAndPort);
    }
}

// Names that must stay device names although some look much like URLs. Kind device means that the
// parser raises no objection, so a rule for near-URLs that grows too wide shows up here.
TEST (PortUrl, DeviceNamesAreNoUrls)
{
    for (const std::wstring name : { L"/dev/ttyUSB0", L"COM5", L"\\\\.\\COM12", L"/tmp/vx40-ports/VX40_AT_PORT",
                                     L"C:\\ports\\x", L"/dev/odd://name", L"", L"://127.0.0.1:2000",
                                     L"/dev/tty:1", L"rfc2217", L"rfc2217.log", L"socket-7", L"host:", L":2000",
                                     L"host:20a0", L"VX40 AT PORT (virtual)" })
        EXPECT_EQ (parsePortName (name).kind, ParsedPortName::Kind::device) << std::string (name.begin(), name.end());
}

// The problem text is compared whole, because users get to see it; rewording a message in the
// parser means changing these rows as well.
TEST (PortUrl, BrokenUrlsAreRefusedSayingWhatIsWrong)
{
    struct Case { std::string name; std::string problem; };

    // What follows the colon decides the message. "-1" starts with no digit, so there is no port
    // number; "2000/x" has digits first, so the rest, "/x", is what is named. 65536 is one past
    // the end, and 99999999999999 would not fit 32 bits, yet it must be reported as typed and not
    // as a wrapped value.
    const Case cases[] = {
        { "tcp://127.0.0.1:2000",        "unknown scheme \"tcp://\" (use rfc2217://HOST:PORT or socket://HOST:PORT)" },
        { "rfc2217://127.0.0.1",         "no port number in \"rfc2217://127.0.0.1\" (use rfc2217://HOST:PORT or socket://HOST:PORT)" },
        { "rfc2217://127.0.0.1:",        "no port number in \"rfc2217://127.0.0.1:\" (use rfc2217://HOST:PORT or socket://HOST:PORT)" },
        { "rfc2217://:2000",             "no host in \"rfc2217://:2000\" (use rfc2217://HOST:PORT or socket://HOST:PORT)" },
        { "socket://host:0",             "port number 0 is out of range (1 to 65535)" },
        { "socket://host:65536",         "port number 65536 is out of range (1 to 65535)" },
        { "socket://host:99999999999999", "port number 99999999999999 is out of range (1 to 65535)" },
        { "socket://host:-1",            "no port number in \"socket://host:-1\" (use rfc2217://HOST:PORT or socket://HOST:PORT)" },
        { "socket://host:2000/x",        "\"/x\" after the port number in \"socket://host:2000/x\": nothing may follow it" },
        { "socket://host:2000?timeout=1", "\"?timeout=1\" after the port number in \"socket://host:2000?timeout=1\": nothing may follow it" },
        { "rfc2217://host:20 00",        "\" 00\" after the port number in \"rfc2217://host:20 00\": nothing may follow it" },
        { "rfc2217://[::1:2000",         "no ']' after the IPv6 address in \"rfc2217://[::1:2000\"" },
        { "rfc2217://[::1]2000",         "no port number in \"rfc2217://[::1]2000\" (use rfc2217://HOST:PORT or socket://HOST:PORT)" },
        { "rfc2217://[host]:2000",       "\"host\" is no IPv6 address" },
        { "rfc2217://user@host:2000",    "\"user@host\" is no host name or address (nothing may follow the port)" },
        { "rfc2217://h\xc3\xb6st:2000",  "\"h\xc3\xb6st\" is no host name or address" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto parsed = parsePortName (c.name);
        EXPECT_EQ (parsed.kind, ParsedPortName::Kind::invalid);
        EXPECT_EQ (parsed.problem, c.problem);
    }
}

TEST (PortUrl, NearUrlsAreRefusedWithWhatWasProbablyMeant)
{
    // Before anything is opened: a typo in a URL must not read as an unplugged
    // unit ("Specified port does not exist"), nor be looked up as a host.
    struct Case { std::wstring name; std::string problem; };

    const Case cases[] =
    {
        // "://" that lost a slash or its colon.
        { L"rfc2217:/127.0.0.1:27101",            "did you mean rfc2217://127.0.0.1:27101?" },
        { L"rfc2217//127.0.0.1:27101",            "did you mean rfc2217://127.0.0.1:27101?" },
        { L"rfc2217:127.0.0.1:27101",             "did you mean rfc2217://127.0.0.1:27101?" },
        { L"socket:/[::1]:4000",                  "did you mean socket://[::1]:4000?" },
        { L"RFC2217//Rack-3:2000",                "did you mean rfc2217://Rack-3:2000?" },
        // The scheme twice, also with the inner one broken or the other scheme.
        { L"rfc2217://rfc2217://127.0.0.1:27101", "did you mean rfc2217://127.0.0.1:27101?" },
        { L"rfc2217://socket://127.0.0.1:27101",  "did you mean socket://127.0.0.1:27101?" },
        { L"socket://socket:/127.0.0.1:27101",    "did you mean socket://127.0.0.1:27101?" },
        { L"rfc2217://rfc2217://rfc2217://h:1",   "did you mean rfc2217://h:1?" },
        // A bare HOST:PORT (vx40ctl's own label of a network unit once was one).
        { L"127.0.0.1:27101",                     "did you mean rfc2217://127.0.0.1:27101 or socket://127.0.0.1:27101?" },
        { L"rack-3.lab:2000",                     "did you mean rfc2217://rack-3.lab:2000 or socket://rack-3.lab:2000?" },
        { L"[::1]:2000",                          "did you mean rfc2217://[::1]:2000 or socket://[::1]:2000?" },
        { L"rfc2217:27101",                       "did you mean rfc2217://rfc2217:27101 or socket://rfc2217:27101?" },
        // Mended, but still no URL we open: what is wrong with the mended one.
        { L"rfc2217:/127.0.0.1",                  "no port number in \"rfc2217://127.0.0.1\" (use rfc2217://HOST:PORT or socket://HOST:PORT)" },
        { L"rfc2217://rfc2217://h:0",             "port number 0 is out of range (1 to 65535)" },
        // Port numbers: digits as written, no leading zero, at most five digits.
        { L"rfc2217://127.0.0.1:00038813",        "port number 00038813 begins with 0: did you mean rfc2217://127.0.0.1:38813?" },
        { L"socket://[::ffff:127.0.0.1]:007",     "port number 007 begins with 0: did you mean socket://[::ffff:127.0.0.1]:7?" },
        { L"socket://host:0000000000002000",      "port number 0000000000002000 begins with 0: did you mean socket://host:2000?" },
        { L"socket://host:070000",                "port number 070000 begins with 0 (1 to 65535, without leading zeros)" },
        { L"socket://host:00",                    "port number 00 begins with 0 (1 to 65535, without leading zeros)" },
        { L"socket://host:123456",                "port number 123456 is out of range (1 to 65535)" },
        { L"socket://host:+2000",                 "no port number in \"socket://host:+2000\" (use rfc2217://HOST:PORT or socket://HOST:PORT)" },
        { L"socket://host:\u0662\u0660\u0660\u0660", "no port number in \"socket://host:\u0662\u0660\u0660\u0660\" (use rfc2217://HOST:PORT or socket://HOST:PORT)" },
        // Characters beyond ASCII are named as typed, never as '?'.
        { L"rfc2217://h\u00f6st:2000",            "\"h\u00f6st\" is no host name or address" },
        { L"rfc2217://\u30db\u30b9\u30c8:1",     "\"\u30db\u30b9\u30c8\" is no host name or address" },
    };

    for (const auto& c : cases)
    {
        const auto parsed = parsePortName (c.name);
        // Converted properly for the failure messages, since copying wide characters one by one
        // into a std::string would garble names such as the Japanese host.
        const auto shown = serial::text::toUtf8 (c.name);
        EXPECT_EQ (parsed.kind, ParsedPortName::Kind::invalid) << shown;
        EXPECT_EQ (parsed.problem, c.problem) << shown;

        // Opening refuses it as such, with the hint, before any open or lookup.
        serial::OpenError error;
        // The same name goes through the real opening function, which must return null and fill in
        // error; a fresh error for each row keeps an earlier result from passing for this one.
        EXPECT_EQ (serial::openSerialPort (c.name, error), nullptr) << shown;
        EXPECT_EQ (error.reason, serial::OpenFailure::invalidPortName) << shown;
        EXPECT_EQ (serial::describeOpenError (error), "[ERROR]:Invalid port name: " + c.problem) << shown;
    }
}

} // namespace vx40::test
