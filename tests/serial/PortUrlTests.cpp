// Port names that are URLs: which are taken, as what, and why the others are
// refused before anything is opened.

#include "serial/PortUrl.h"

#include <gtest/gtest.h>

namespace vx40::test
{

using serial::NetworkTransport;
using serial::ParsedPortName;
using serial::parsePortName;

TEST (PortUrl, NetworkNamesAreTakenWithTheirTransportHostAndPort)
{
    struct Case { std::string name; NetworkTransport transport; std::string host; uint16_t port; std::string hostAndPort; };

    const Case cases[] = {
        { "rfc2217://127.0.0.1:2000",        NetworkTransport::rfc2217, "127.0.0.1",        2000,  "127.0.0.1:2000" },
        { "socket://localhost:1",            NetworkTransport::socket,  "localhost",        1,     "localhost:1" },
        { "RFC2217://Device-7.lab_net:65535", NetworkTransport::rfc2217, "Device-7.lab_net", 65535, "Device-7.lab_net:65535" },
        { "rfc2217://[::1]:3001",            NetworkTransport::rfc2217, "::1",              3001,  "[::1]:3001" },
        { "socket://[fe80::1%eth0]:80",      NetworkTransport::socket,  "fe80::1%eth0",     80,    "[fe80::1%eth0]:80" },
        { "socket://[::ffff:127.0.0.1]:007", NetworkTransport::socket,  "::ffff:127.0.0.1", 7,     "[::ffff:127.0.0.1]:7" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto parsed = parsePortName (c.name);
        ASSERT_EQ (parsed.kind, ParsedPortName::Kind::network) << parsed.problem;
        EXPECT_EQ (parsed.address.transport, c.transport);
        EXPECT_EQ (parsed.address.host, c.host);
        EXPECT_EQ (parsed.address.port, c.port);
        EXPECT_EQ (parsed.address.hostAndPort(), c.hostAndPort);
    }
}

TEST (PortUrl, DeviceNamesAreNoUrls)
{
    for (const std::wstring name : { L"/dev/ttyUSB0", L"COM5", L"\\\\.\\COM12", L"/tmp/vx40-ports/VX40_AT_PORT",
                                     L"C:\\ports\\x", L"/dev/odd://name", L"", L"://127.0.0.1:2000" })
        EXPECT_EQ (parsePortName (name).kind, ParsedPortName::Kind::device) << std::string (name.begin(), name.end());
}

TEST (PortUrl, BrokenUrlsAreRefusedSayingWhatIsWrong)
{
    struct Case { std::string name; std::string problem; };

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

} // namespace vx40::test
