// The port chooser: what is listed, what is preselected, what a flow opens.

#include "GuiTestSupport.h"

#include <gtest/gtest.h>

TEST (PortList, PreselectsTheLastAtPortElseTheFirst)
{
    struct Case { const char* name; PortMap ports; juce::String shown; const wchar_t* portName; int items; };

    const Case cases[] = {
        { "no ports", {}, "", nullptr, 0 },
        { "modem AT port preferred",
          { { L"Alpha Serial (COM3)", L"COM3" }, { L"Modem AT PORT (COM5)", L"COM5" } },
          "Modem AT PORT (COM5)", L"COM5", 2 },
        { "other letter case does not count",
          { { L"Beta (ttyUSB1)", L"/dev/ttyUSB1" }, { L"Modem AT Port (ttyUSB2)", L"/dev/ttyUSB2" } },
          "Beta (ttyUSB1)", L"/dev/ttyUSB1", 2 },
        { "the later of two AT ports",
          { { L"A AT PORT", L"/dev/a" }, { L"B AT PORT", L"/dev/b" }, { L"C", L"/dev/c" } },
          "B AT PORT", L"/dev/b", 3 },
        { "an empty display name gives no item",
          { { L"", L"/dev/ghost" }, { L"USB Serial (ttyUSB0)", L"/dev/ttyUSB0" } },
          "USB Serial (ttyUSB0)", L"/dev/ttyUSB0", 1 },
    };

    for (const auto& c : cases)
    {
        MainContentComponent content;
        MainContentComponentProbe probe { content };
        content.setPortListerForTesting ([&c] { return c.ports; });
        content.refreshPorts();

        EXPECT_EQ (probe.ports().getNumItems(), c.items) << c.name;
        EXPECT_EQ (probe.ports().getText(), c.shown) << c.name;

        const auto* selected = content.getSelectedPortName();
        if (c.portName == nullptr)
        {
            EXPECT_EQ (selected, nullptr) << c.name;
        }
        else
        {
            EXPECT_EQ (std::wstring (selected != nullptr ? selected : L"<null>"), c.portName) << c.name;
        }
    }
}

TEST (PortList, RefreshListsAfreshAndForgetsTheManualChoice)
{
    MainContentComponent content;
    MainContentComponentProbe probe { content };
    PortMap ports { { L"Alpha (COM3)", L"COM3" }, { L"Modem AT PORT (COM5)", L"COM5" } };
    content.setPortListerForTesting ([&ports] { return ports; });
    content.refreshPorts();

    probe.ports().setSelectedItemIndex (0);
    EXPECT_EQ (std::wstring (content.getSelectedPortName()), L"COM3");

    ports.erase (L"Alpha (COM3)");
    ports[L"Zeta (COM12)"] = L"\\\\.\\COM12";
    probe.refreshButton().triggerClick();
    pumpMessages();

    EXPECT_EQ (probe.ports().getNumItems(), 2);
    EXPECT_EQ (probe.ports().getItemText (1), "Zeta (COM12)");
    EXPECT_EQ (std::wstring (content.getSelectedPortName()), L"COM5");
    EXPECT_EQ (probe.statusText(), "Ready") << "refreshing does not touch the status line";

    probe.ports().setText ("not a listed port", juce::dontSendNotification);
    EXPECT_EQ (content.getSelectedPortName(), nullptr);
}
