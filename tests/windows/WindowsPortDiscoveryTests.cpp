// The port list through SetupAPI, against the ports-class devices that
// .ci/windows-wine.sh registers (under Wine, SetupAPI lists no ports-class
// device by default):
//   the simulator's port        -> its PortName (COM5), unchanged
//   "VX40 Fixture (COM12)"      -> PortName COM12, which needs the "\\.\" prefix
//   "VX40 Fixture (no PortName)"-> a device without a PortName value: left out
// The fixture devices are checked only when VX40_TEST_FIXTURE_PORTS is set, so
// the suite also runs on a Windows machine with a real adapter.

#include "PortLists.h"
#include "WineDetection.h"

#include "serial/PortDiscovery.h"
#include "serial/SerialPort.h"

#include <gtest/gtest.h>

namespace vx40::test
{

using namespace vx40::test;

namespace
{

std::string narrow (const std::wstring& text)
{
    return std::string (text.begin(), text.end());
}

TEST (WindowsPortDiscovery, ListsTheSimulatorsPortByItsFriendlyName)
{
    const PortNames ports = portNames (serial::listPortInfos());

    const auto found = ports.find (simulatorFriendlyName());
    ASSERT_NE (found, ports.end()) << "no port listed as " << narrow (simulatorFriendlyName());
    EXPECT_EQ (narrow (found->second), narrow (simulatorPort()));

    // What the list gives is what the port opens.
    serial::OpenError error;
    EXPECT_NE (serial::openSerialPort (found->second, error), nullptr) << serial::describeOpenError (error);

    // Asking again with nothing plugged in or out gives the same list, and
    // there is no other place to look on Windows.
    EXPECT_EQ (portNames (serial::listPortInfos()), ports);
    EXPECT_EQ (portNames (serial::listPortInfosUnder ("/nonexistent", "/nonexistent")), ports);
    EXPECT_EQ (serial::virtualPortDirectory(), "");
}

TEST (WindowsPortDiscovery, PrefixesLongNamesAndLeavesOutDevicesWithoutPortName)
{
    if (environment ("VX40_TEST_FIXTURE_PORTS", "").empty())
        GTEST_SKIP() << "the fixture devices are not registered (VX40_TEST_FIXTURE_PORTS unset)";

    const PortNames ports = portNames (serial::listPortInfos());

    const auto com12 = ports.find (L"VX40 Fixture (COM12)");
    ASSERT_NE (com12, ports.end());
    EXPECT_EQ (narrow (com12->second), "\\\\.\\COM12");

    EXPECT_EQ (ports.count (L"VX40 Fixture (no PortName)"), 0u);

    for (const auto& [friendlyName, portName] : ports)
        EXPECT_FALSE (portName.empty()) << narrow (friendlyName);
}

} // namespace

} // namespace vx40::test
