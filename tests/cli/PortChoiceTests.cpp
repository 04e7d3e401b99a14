// The port choice that the window and vx40ctl share (serial/PortChoice.h).

#include <serial/PortChoice.h>

#include <gtest/gtest.h>

using portchoice::Port;

namespace
{
    std::vector<std::wstring> displayNames (const std::vector<Port>& ports)
    {
        std::vector<std::wstring> names;
        for (const auto& p : ports)
            names.push_back (p.displayName);
        return names;
    }
}

TEST (PortChoice, WindowPreselectionAndTheScriptsCandidates)
{
    struct Case
    {
        const char* name;
        PortMap ports;
        std::optional<std::wstring> preselected;   // display name
        std::vector<std::wstring> candidates;      // display names
    };

    const Case cases[] = {
        { "no ports", {}, std::nullopt, {} },
        { "a nameless port is not shown", { { L"", L"/dev/ghost" } }, std::nullopt, {} },
        { "the only port",
          { { L"", L"/dev/ghost" }, { L"Serial Port (ttyS0)", L"/dev/ttyS0" } },
          L"Serial Port (ttyS0)", { L"Serial Port (ttyS0)" } },
        { "several plain ports: the window takes the first, a script none",
          { { L"Beta (ttyUSB1)", L"/dev/ttyUSB1" }, { L"Alpha (ttyUSB0)", L"/dev/ttyUSB0" } },
          L"Alpha (ttyUSB0)", { L"Alpha (ttyUSB0)", L"Beta (ttyUSB1)" } },
        { "one AT port among others",
          { { L"Alpha (COM3)", L"COM3" }, { L"Modem AT PORT (COM5)", L"COM5" }, { L"Zeta (COM9)", L"COM9" } },
          L"Modem AT PORT (COM5)", { L"Modem AT PORT (COM5)" } },
        { "two AT ports: the window takes the later",
          { { L"A AT PORT", L"/dev/a" }, { L"B AT PORT", L"/dev/b" }, { L"C", L"/dev/c" } },
          L"B AT PORT", { L"A AT PORT", L"B AT PORT" } },
        { "other letter case is no AT port",
          { { L"Beta (ttyUSB1)", L"/dev/ttyUSB1" }, { L"Modem AT Port (ttyUSB2)", L"/dev/ttyUSB2" } },
          L"Beta (ttyUSB1)", { L"Beta (ttyUSB1)", L"Modem AT Port (ttyUSB2)" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto preselected = portchoice::preselectedPort (portchoice::fromPortMap (c.ports));

        ASSERT_EQ (preselected.has_value(), c.preselected.has_value());
        if (preselected)
        {
            EXPECT_EQ (preselected->displayName, *c.preselected);
            EXPECT_EQ (preselected->portName, c.ports.at (*c.preselected));
        }

        EXPECT_EQ (displayNames (portchoice::unnamedPortCandidates (portchoice::fromPortMap (c.ports))), c.candidates);
    }
}

TEST (PortChoice, FindPortByDisplayNameBeforePath)
{
    const PortMap ports {
        { L"", L"/dev/ghost" },
        { L"Modem AT PORT (ttyUSB2)", L"/dev/ttyUSB2" },
        { L"/dev/ttyUSB2", L"/dev/odd" },          // a display name that reads like a path
        { L"Serial Port (ttyS0)", L"/dev/ttyS0" },
    };

    struct Case { std::wstring asked; std::optional<std::wstring> portName; };

    const Case cases[] = {
        { L"Modem AT PORT (ttyUSB2)", L"/dev/ttyUSB2" },
        { L"/dev/ttyS0",              L"/dev/ttyS0" },
        { L"/dev/ttyUSB2",            L"/dev/odd" },    // the display name wins
        { L"/dev/odd",                L"/dev/odd" },
        { L"modem at port (ttyUSB2)", std::nullopt },
        { L"/dev/ghost",              std::nullopt },   // not shown, so not found
        { L"",                        std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto found = portchoice::findPort (portchoice::fromPortMap (ports), c.asked);
        ASSERT_EQ (found.has_value(), c.portName.has_value()) << ::testing::PrintToString (c.asked);
        if (found)
        {
            EXPECT_EQ (found->portName, *c.portName) << ::testing::PrintToString (c.asked);
        }
    }
}

TEST (PortChoice, ARememberedPortIsFoundByWhatStaysWhenItsNameChanges)
{
    // The same VX40 plugged in again comes back as ttyUSB1 instead of ttyUSB0;
    // its by-id link and its USB identity stay.
    PortInfo before;
    before.displayName = L"VX40 AT PORT (ttyUSB0)";
    before.portName = L"/dev/ttyUSB0";
    before.usbVendorId = 0x1d6b;
    before.usbProductId = 0x0104;
    before.serialNumber = L"0042";
    before.interfaceNumber = 2;

    auto after = before;
    after.displayName = L"VX40 AT PORT (ttyUSB1)";
    after.portName = L"/dev/ttyUSB1";

    auto other = after;
    other.displayName = L"VX40 AT PORT (ttyUSB2)";
    other.portName = L"/dev/ttyUSB2";
    other.serialNumber = L"0043";

    EXPECT_EQ (before.identity(), after.identity());
    EXPECT_NE (other.identity(), after.identity()) << "another unit of the same kind";
    EXPECT_EQ (portchoice::findByIdentity ({ other, after }, before.identity()), after);

    // With the udev link, the link is the identity.
    before.stablePath = after.stablePath = L"/dev/serial/by-id/usb-Orvek_VX40_0042-if02-port0";
    EXPECT_EQ (before.identity(), L"/dev/serial/by-id/usb-Orvek_VX40_0042-if02-port0");
    EXPECT_EQ (portchoice::findPort ({ other, after }, before.stablePath), after);

    // No serial number: two equal adapters differ only by where they are.
    before.stablePath.clear();
    before.serialNumber.clear();
    EXPECT_NE (before.identity().find (L"/dev/ttyUSB0"), std::wstring::npos);

    EXPECT_FALSE (portchoice::findByIdentity ({ other }, after.identity()).has_value()) << "unplugged";
    EXPECT_FALSE (portchoice::findByIdentity ({ other }, L"").has_value());
}

TEST (PortChoice, PortsThatWouldShowTheSameNameEachTellThemselvesApart)
{
    const auto port = [] (const wchar_t* name, const wchar_t* path, const wchar_t* serial)
    {
        PortInfo p;
        p.displayName = name;
        p.portName = path;
        p.serialNumber = serial;
        return p;
    };

    PortList ports {
        port (L"VX40 AT PORT (virtual)", L"/run/user/0/vx40-ports/VX40_AT_PORT", L""),
        port (L"Adapter (ttyUSB0)", L"/dev/ttyUSB0", L"A1"),
        port (L"VX40 AT PORT (virtual)", L"/dev/VX40_AT_PORT", L""),
        port (L"Twin", L"/dev/ttyUSB3", L"S1"),
        port (L"Twin", L"/dev/ttyUSB4", L"S2"),
    };

    orderAndTellApart (ports);

    std::vector<std::wstring> names;
    for (const auto& p : ports)
        names.push_back (p.displayName);

    EXPECT_EQ (names, (std::vector<std::wstring> {
        L"Adapter (ttyUSB0)",
        L"Twin [S1]",
        L"Twin [S2]",
        L"VX40 AT PORT (virtual) [/dev/VX40_AT_PORT]",
        L"VX40 AT PORT (virtual) [/run/user/0/vx40-ports/VX40_AT_PORT]" }));
    EXPECT_EQ (toPortMap (ports).size(), 5u) << "none is lost";
}

//==============================================================================
// What vx40ctl makes of the rule: the port to open, or what it tells a script
// that has to name one.

#include <cli/PortSelection.h>

TEST (PortSelection, NamedPortOrTheOnlyCandidateElseTheCandidatesAreListed)
{
    const PortMap twoAtPorts {
        { L"Alpha (ttyUSB0)", L"/dev/ttyUSB0" },
        { L"Modem AT PORT (ttyUSB2)", L"/dev/ttyUSB2" },
        { L"Zeta AT PORT (ttyUSB5)", L"/dev/ttyUSB5" },
    };

    struct Case
    {
        const char* name;
        PortMap ports;
        std::optional<std::string> requested;   // --port, UTF-8
        std::wstring portName;
        std::string problem;
    };

    const Case cases[] = {
        { "no port at all", {}, std::nullopt, L"",
          "no serial port found: connect the device, or name its port with --port\n" },
        { "the only port", { { L"Serial Port (ttyS0)", L"/dev/ttyS0" } }, std::nullopt, L"/dev/ttyS0", "" },
        { "the only AT port", { { L"Alpha (ttyUSB0)", L"/dev/ttyUSB0" }, { L"Modem AT PORT (ttyUSB2)", L"/dev/ttyUSB2" } },
          std::nullopt, L"/dev/ttyUSB2", "" },
        { "two plain ports",
          { { L"Serial Port (ttyS0)", L"/dev/ttyS0" }, { L"Serial Port (ttyS1)", L"/dev/ttyS1" } }, std::nullopt, L"",
          "2 ports could be the device; name one with --port (display name or path):\n"
          "  Serial Port (ttyS0)\t/dev/ttyS0\n"
          "  Serial Port (ttyS1)\t/dev/ttyS1\n" },
        { "two AT ports: only they are candidates", twoAtPorts, std::nullopt, L"",
          "2 ports could be the device; name one with --port (display name or path):\n"
          "  Modem AT PORT (ttyUSB2)\t/dev/ttyUSB2\n"
          "  Zeta AT PORT (ttyUSB5)\t/dev/ttyUSB5\n" },
        { "named by display name", twoAtPorts, "Zeta AT PORT (ttyUSB5)", L"/dev/ttyUSB5", "" },
        { "named by path", twoAtPorts, "/dev/ttyUSB0", L"/dev/ttyUSB0", "" },
        { "a path the list does not show", twoAtPorts, "/dev/serial/by-id/usb-Orvek_VX40-if02", L"/dev/serial/by-id/usb-Orvek_VX40-if02", "" },
        { "a display name in UTF-8", { { L"Ger\u00e4t AT PORT (ttyACM0)", L"/dev/ttyACM0" }, { L"Other AT PORT", L"/dev/x" } },
          "Ger\xc3\xa4t AT PORT (ttyACM0)", L"/dev/ttyACM0", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto selection = vx40ctl::selectPort (c.requested, portchoice::fromPortMap (c.ports));

        EXPECT_EQ (selection.portName, c.portName);
        EXPECT_EQ (selection.problem, c.problem);
    }
}
