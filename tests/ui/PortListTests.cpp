// The port chooser: what is listed, what is preselected, what a flow opens.

#include "GuiTestSupport.h"

#include "ScopedEnvironment.h"
#include "TemporaryDirectory.h"
#include "TestBytes.h"

#include <DeviceSimulator.h>
#include <serial/PortDiscovery.h>
#include <ui/PortHotPlug.h>
#include <ui/Settings.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

namespace vx40::test
{

// Which port is chosen when is PortChoice's (tests/cli/PortChoiceTests.cpp);
// here: that the chooser shows it and hands the operator's picks to it.

TEST (PortList, TheChooserShowsTheChoiceAndKeepsTheOperatorsPick)
{
    serial::PortList ports = namedPorts ({ { L"", L"/dev/ghost" }, { L"Alpha (COM3)", L"COM3" }, { L"Modem AT PORT (COM5)", L"COM5" } });
    ui::MainContentComponent content ([&ports] { return ports; });
    MainContentComponentProbe probe { content };

    EXPECT_EQ (probe.ports().getNumItems(), 2) << "a port without a name gives no item";
    EXPECT_EQ (probe.ports().getText(), "Modem AT PORT (COM5)");
    EXPECT_EQ (probe.selectedPort(), L"COM5") << "nothing chosen yet: the AT port";

    probe.ports().setSelectedItemIndex (0);
    pumpMessages();
    probe.refreshButton().triggerClick();
    pumpMessages();
    EXPECT_EQ (probe.selectedPort(), L"COM3") << "the operator's choice stays";

    // The chosen port goes away: it stays chosen, and the list says so.
    ports = namedPorts ({ { L"Modem AT PORT (COM5)", L"COM5" }, { L"Zeta (COM12)", L"\\\\.\\COM12" } });
    probe.refreshButton().triggerClick();
    pumpMessages();
    EXPECT_EQ (probe.ports().getText(), "Alpha (COM3, unplugged)");
    EXPECT_EQ (probe.selectedPort(), L"COM3") << "never another port behind the operator's back";
    EXPECT_EQ (probe.ports().getNumItems(), 3);
    EXPECT_EQ (probe.statusText(), "Ready") << "refreshing does not touch the status line";

    // Picking a present port ends the unplugged one's place in the list.
    probe.ports().setSelectedItemIndex (1);
    pumpMessages();
    EXPECT_EQ (probe.ports().getNumItems(), 2);
    EXPECT_EQ (probe.ports().getText(), "Zeta (COM12)");
    EXPECT_EQ (probe.selectedPort(), L"\\\\.\\COM12");

    // Back to Alpha, which then goes and comes back: chosen as before, the unplugged entry gone.
    ports = namedPorts ({ { L"Alpha (COM3)", L"COM3" }, { L"Modem AT PORT (COM5)", L"COM5" }, { L"Zeta (COM12)", L"\\\\.\\COM12" } });
    probe.refreshPorts();
    probe.ports().setSelectedItemIndex (0);
    pumpMessages();
    ports.erase (ports.begin());
    probe.refreshPorts();
    EXPECT_EQ (probe.ports().getText(), "Alpha (COM3, unplugged)");
    ports.insert (ports.begin(), namedPort (L"Alpha (COM3)", L"COM3"));
    probe.refreshPorts();
    EXPECT_EQ (probe.ports().getText(), "Alpha (COM3)");
    EXPECT_EQ (probe.ports().getNumItems(), 3);

    // A text in the box that is none of its items names no port.
    probe.ports().setText ("not a listed port", juce::dontSendNotification);
    EXPECT_EQ (probe.selectedPort(), L"");
}

TEST (PortList, AStartTakesTheRememberedPortFoundByItsIdentityElseAnAtPort)
{
    const auto usbPort = [] (const wchar_t* name, const wchar_t* path, const wchar_t* serial)
    {
        serial::PortInfo p;
        p.displayName = name;
        p.portName = path;
        p.usbVendorId = 0x1d6b;
        p.usbProductId = 0x0104;
        p.serialNumber = serial;
        p.interfaceNumber = 2;
        return p;
    };

    const auto unit42 = usbPort (L"VX40 AT PORT (ttyUSB0)", L"/dev/ttyUSB0", L"42");
    const auto unit42Moved = usbPort (L"VX40 AT PORT (ttyUSB1)", L"/dev/ttyUSB1", L"42");
    const auto unit43 = usbPort (L"VX40 AT PORT (ttyUSB2)", L"/dev/ttyUSB2", L"43");

    struct Case
    {
        const char* name;
        std::string settingsFile;   // its content; "-" for none at all
        serial::PortList ports;
        std::wstring selected;
    };

    const auto remembering = [] (const serial::PortInfo& port)
    {
        return "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"lastPort\" val=\""
               + juce::String (port.identity().c_str()).toStdString() + "\"/></PROPERTIES>\n";
    };

    const Case cases[] = {
        { "no settings file: the last AT port", "-", { unit42, unit43 }, L"/dev/ttyUSB2" },
        { "a damaged settings file: the same, no error", "<PROPERTIES><VALUE name=\"lastPort\" val=", { unit42, unit43 }, L"/dev/ttyUSB2" },
        { "binary rubbish", std::string ("\x00\xff\x13\x37", 4), { unit42, unit43 }, L"/dev/ttyUSB2" },
        { "the remembered unit", remembering (unit42), { unit42, unit43 }, L"/dev/ttyUSB0" },
        { "the remembered unit under a new name", remembering (unit42), { unit43, unit42Moved }, L"/dev/ttyUSB1" },
        { "the remembered unit is not there", remembering (unit42), { unit43 }, L"/dev/ttyUSB2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const OwnSettingsHome settings;
        if (c.settingsFile != "-")
        {
            ASSERT_TRUE (settings.file.getParentDirectory().createDirectory());
            ASSERT_TRUE (settings.file.replaceWithData (c.settingsFile.data(), c.settingsFile.size()));
        }

        ui::MainContentComponent content (listing (c.ports));
        EXPECT_EQ (MainContentComponentProbe { content }.selectedPort(), c.selected);
    }
}

TEST (PortList, PortsThatComeAndGoUpdateTheListByThemselves)
{
    // The real watcher, on a virtual-port folder of this test's own; the list is
    // what that folder holds, named as discovery names such links, and nothing
    // of the machine's own ports.
    TemporaryDirectory runtime;
    const ScopedEnvironment runtimeDir ("XDG_RUNTIME_DIR", runtime.path().string());
    const auto portFolder = runtime / "vx40-ports";
    const ScopedEnvironment onlyThatFolder (serial::portsOnlyUnderVariable, portFolder.string());

    const auto linksInFolder = [portFolder]
    {
        serial::PortList ports;
        std::error_code error;

        for (const auto& entry : std::filesystem::directory_iterator (portFolder, error))
        {
            auto name = entry.path().filename().wstring();
            std::replace (name.begin(), name.end(), L'_', L' ');
            ports.push_back (namedPort (name + L" (virtual)", entry.path().wstring()));
        }

        serial::orderAndTellApart (ports);
        return ports;
    };

    ui::MainContentComponent content (linksInFolder);
    MainContentComponentProbe probe { content };

    const auto listed = [&probe] (const juce::String& name)
    {
        for (int i = 0; i < probe.ports().getNumItems(); ++i)
            if (probe.ports().getItemText (i) == name)
                return true;
        return false;
    };

    // Waits for the list through the real event loop; a hang guard, not a timing check.
    const auto waitFor = [] (const std::function<bool()>& condition)
    {
        for (int i = 0; i < 100 && ! condition(); ++i)
            pumpMessages (50);
        return condition();
    };

    const auto simulatorOn = [&] (const char* linkName)
    {
        TemporaryDirectory* files = new TemporaryDirectory ("vx40-files");
        sim::SimulatorOptions options;
        options.fileDirectory = files->path().string();
        options.linkPath = (portFolder / linkName).string();
        return std::make_pair (std::unique_ptr<TemporaryDirectory> (files), std::make_unique<sim::DeviceSimulator> (options));
    };

    ::mkdir (portFolder.c_str(), 0700);
    auto first = simulatorOn ("VX40_AT_PORT");
    ASSERT_TRUE (waitFor ([&] { return probe.ports().getText() == "VX40 AT PORT (virtual)"; }))
        << "it appeared and, nothing being chosen, was chosen: " << probe.ports().getText();

    // A second device comes: the choice stays.
    auto second = simulatorOn ("Bench_unit");
    ASSERT_TRUE (waitFor ([&] { return listed ("Bench unit (virtual)"); }));
    EXPECT_EQ (probe.ports().getText(), "VX40 AT PORT (virtual)");

    // The chosen one goes: the list says so instead of picking the other.
    first.second.reset();
    ASSERT_TRUE (waitFor ([&] { return probe.ports().getText() == "VX40 AT PORT (virtual, unplugged)"; }))
        << probe.ports().getText();
    EXPECT_TRUE (listed ("Bench unit (virtual)"));

    // During a job the list keeps still; it catches up when the job ends.
    probe.ports().setText ("Bench unit (virtual)");
    pumpMessages();
    writeFileContents (second.first->path() / "phone_numbers.txt", "+49 30 1234567\n");
    second.second->setFault (sim::Fault::lateAnswers);
    second.second->setAnswerDelayMs (800);
    probe.readButton().triggerClick();
    pumpMessages();
    ASSERT_TRUE (content.isTransferRunning());
    auto third = simulatorOn ("Third_unit");
    pumpMessages (ui::PortHotPlug::settleMs * 3);
    EXPECT_FALSE (listed ("Third unit (virtual)")) << "no list change while a job runs";
    ASSERT_TRUE (waitFor ([&] { return ! content.isTransferRunning(); }));
    EXPECT_TRUE (waitFor ([&] { return listed ("Third unit (virtual)"); }));
    EXPECT_EQ (probe.ports().getText(), "Bench unit (virtual)");
    EXPECT_EQ (probe.statusText(), "Ready") << "the job read the chosen device";
}

} // namespace vx40::test
