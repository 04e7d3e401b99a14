// Network ports in the window's port list: added by their URL, listed and
// chosen like local ports, left alone when local ports come and go,
// remembered for the next run, removable.

#include "GuiTestSupport.h"
#include "PortLists.h"
#include "TemporaryDirectory.h"

#include <ui/NetworkPortDialog.h>
#include <ui/PortSelector.h>
#include <ui/Settings.h>

#include <gtest/gtest.h>

#include <vector>

namespace vx40::test
{

namespace
{
    // Reads the rows by index, top to bottom, so comparing the result checks the order as well as
    // the contents. The probe is a temporary that is gone after its line; the box it hands out is
    // used on after that.
    std::vector<std::wstring> itemsOf (ui::PortSelector& selector)
    {
        auto& box = PortSelectorProbe { selector }.comboBox();
        std::vector<std::wstring> items;

        for (int i = 0; i < box.getNumItems(); ++i)
            items.push_back (box.getItemText (i).toWideCharPointer());

        return items;
    }
}

TEST (NetworkPortList, AnAddedPortIsListedChosenAndLeftAloneWhileLocalPortsComeAndGo)
{
    // The selector's lister captures this list by reference and returns a copy, so assigning to it
    // later stands for plugging and unplugging; the selector is then told to look again with
    // refresh().
    serial::PortList local = namedPorts ({ { L"Alpha (COM3)", L"COM3" }, { L"VX40 AT PORT (COM5)", L"COM5" } });
    ui::PortSelector selector ([&local] { return local; });
    // One entry for each callback, holding the whole list it was given: the size counts the
    // changes, the last entry shows the latest state.
    std::vector<std::vector<std::wstring>> kept;
    selector.onNetworkPortsChanged = [&kept] (const std::vector<std::wstring>& urls) { kept.push_back (urls); };

    // With nothing chosen before, the AT port is preselected although Alpha is the first row.
    EXPECT_EQ (selector.selectedPort(), L"COM5");
    EXPECT_FALSE (selector.chosenIsNetworkPort());

    // An empty string means the URL was taken; otherwise the text is the reason for refusing it.
    EXPECT_EQ (selector.addNetworkPort (L"rfc2217://rack-3:2000"), "");
    // In the list's own order (code unit by code unit, as discovery orders it).
    EXPECT_EQ (itemsOf (selector), (std::vector<std::wstring> { L"Alpha (COM3)", L"VX40 AT PORT (COM5)", L"rfc2217://rack-3:2000" }));
    EXPECT_EQ (selector.selectedPort(), L"rfc2217://rack-3:2000") << "an added port is the one chosen";
    EXPECT_TRUE (selector.chosenIsNetworkPort());
    // A network port's identity is its URL, which is what a later run passes in to find it again.
    EXPECT_EQ (selector.selectedPortInfo().identity(), L"rfc2217://rack-3:2000");

    // Added twice, or in another spelling of the same URL: listed once.
    EXPECT_EQ (selector.addNetworkPort (L"RFC2217://rack-3:2000"), "");
    EXPECT_EQ (selector.addNetworkPort (L"socket://[::1]:2001"), "");
    EXPECT_EQ (selector.networkPorts(), (std::vector<std::wstring> { L"rfc2217://rack-3:2000", L"socket://[::1]:2001" }));
    // Three calls succeeded but only two changed the list: the upper-case spelling matched the
    // entry already there, whose first spelling stays.
    ASSERT_EQ (kept.size(), 2u) << "the list is kept each time it changes, and only then";
    EXPECT_EQ (kept.back(), selector.networkPorts());

    // Local ports come and go; the network ports stay, and so does the choice.
    EXPECT_EQ (selector.selectedPort(), L"socket://[::1]:2001");
    // Rows at this point: 0 Alpha, 1 VX40, 2 rack-3, 3 the socket URL. The combo box announces a
    // pick asynchronously, so messages are pumped before the refresh, or the selector would not
    // have heard of it yet.
    PortSelectorProbe { selector }.comboBox().setSelectedItemIndex (2);   // rack-3, picked by the operator
    pumpMessages();
    local = namedPorts ({ { L"Beta (COM7)", L"COM7" } });
    selector.refresh();
    EXPECT_EQ (itemsOf (selector), (std::vector<std::wstring> { L"Beta (COM7)", L"rfc2217://rack-3:2000", L"socket://[::1]:2001" }));
    // rack-3 has moved from row 2 to row 1, so the choice has to follow the port and not the row
    // number.
    EXPECT_EQ (selector.selectedPort(), L"rfc2217://rack-3:2000");
    local.clear();
    selector.refresh();
    EXPECT_EQ (itemsOf (selector), (std::vector<std::wstring> { L"rfc2217://rack-3:2000", L"socket://[::1]:2001" }));
}

TEST (NetworkPortList, WhatIsNoUsableNetworkUrlIsRefusedAndChangesNothing)
{
    const serial::PortList local = namedPorts ({ { L"VX40 AT PORT (COM5)", L"COM5" } });
    ui::PortSelector selector ([&local] { return local; });
    int changes = 0;
    selector.onNetworkPortsChanged = [&changes] (const std::vector<std::wstring>&) { ++changes; };

    // One URL for each reason: no host, no port, an unknown scheme, a port above 65535, a path
    // after the port, a device path, and nothing at all.
    for (const auto* url : { L"rfc2217://", L"rfc2217://rack-3", L"tcp://rack-3:2000", L"socket://rack-3:99999",
                             L"socket://rack-3:2000/x", L"/dev/ttyUSB0", L"" })
    {
        SCOPED_TRACE (juce::String (url));
        EXPECT_NE (selector.addNetworkPort (url), "") << "refused, saying why";
    }

    // A near URL is refused with what was probably meant, as vx40ctl refuses it.
    const std::pair<const wchar_t*, const char*> nearUrls[] = {
        { L"rfc2217://rfc2217://127.0.0.1:27101", "did you mean rfc2217://127.0.0.1:27101?" },
        { L"rfc2217:/127.0.0.1:27101",            "did you mean rfc2217://127.0.0.1:27101?" },
        { L"127.0.0.1:27101",                     "did you mean rfc2217://127.0.0.1:27101 or socket://127.0.0.1:27101?" },
        { L"rfc2217://h\u00f6st:2000",            "\"h\xc3\xb6st\" is no host name or address" },   // as typed, not "h?st"
    };
    // Here the whole message is compared, not just that there is one. It is UTF-8: the single
    // character U+00F6 in the URL comes back as the two bytes C3 B6.
    for (const auto& [url, hint] : nearUrls)
        EXPECT_EQ (selector.addNetworkPort (url), hint) << juce::String (url);

    EXPECT_TRUE (selector.networkPorts().empty());
    // The callback is what gets a list saved, so a refused URL must not fire it even once.
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (itemsOf (selector), (std::vector<std::wstring> { L"VX40 AT PORT (COM5)" }));
    EXPECT_EQ (selector.selectedPort(), L"COM5");
}

TEST (NetworkPortList, TheAddedPortsAreRememberedForTheNextRunAndCanBeRemoved)
{
    const TemporaryDirectory folder ("vx40-network-ports");
    const juce::File settingsFile (juce::String (folder.path()) + "/settings.xml");
    const serial::PortList local = namedPorts ({ { L"VX40 AT PORT (COM5)", L"COM5" } });

    {
        // This block is the first run. Its settings object and selector are gone before the file
        // is opened again, so what is read back can only have come through the file. The settings
        // are declared first because the selector's callback refers to them.
        ui::ConfiguratorSettings settings (settingsFile);
        ui::PortSelector selector ([&local] { return local; });
        selector.onNetworkPortsChanged = [&settings] (const std::vector<std::wstring>& urls)
        {
            juce::StringArray lines;
            for (const auto& url : urls)
                lines.add (juce::String (url.c_str()));
            settings.setNetworkPorts (lines);
        };
        // Added in the opposite of their listed order, so that the order remembered and the order
        // shown can be told apart below.
        ASSERT_EQ (selector.addNetworkPort (L"socket://10.0.0.7:4001"), "");
        ASSERT_EQ (selector.addNetworkPort (L"rfc2217://rack-3:2000"), "");
    }

    // The next run lists them again, in the order they were added.
    const ui::ConfiguratorSettings settings (settingsFile);
    const auto remembered = settings.networkPorts();
    // Stops the test here on a wrong count, since the entries are indexed next.
    ASSERT_EQ (remembered.size(), 2);
    EXPECT_EQ (remembered[0], "socket://10.0.0.7:4001");
    EXPECT_EQ (remembered[1], "rfc2217://rack-3:2000");

    // The second argument is the identity of the port used last, the third the remembered URLs.
    ui::PortSelector selector ([&local] { return local; }, L"rfc2217://rack-3:2000",
                               { remembered[0].toWideCharPointer(), remembered[1].toWideCharPointer(), L"nonsense://" });
    // Shown sorted, not as remembered: "V" comes before "r", and "r" before "s".
    EXPECT_EQ (itemsOf (selector), (std::vector<std::wstring> { L"VX40 AT PORT (COM5)", L"rfc2217://rack-3:2000",
                                                                 L"socket://10.0.0.7:4001" }))
        << "a remembered URL that no longer parses is left out";
    EXPECT_EQ (selector.selectedPort(), L"rfc2217://rack-3:2000") << "the port used last is chosen, as a local one would be";

    // Removed: gone from the list, not shown as unplugged; the list picks anew.
    EXPECT_TRUE (selector.removeChosenNetworkPort());
    EXPECT_EQ (itemsOf (selector), (std::vector<std::wstring> { L"VX40 AT PORT (COM5)", L"socket://10.0.0.7:4001" }));
    // The new choice is the AT port, as at a first start, not the network port left in the list.
    EXPECT_EQ (selector.selectedPort(), L"COM5");
    EXPECT_EQ (selector.networkPorts(), (std::vector<std::wstring> { L"socket://10.0.0.7:4001" }));
    // The removal above left COM5 chosen, so this second call has nothing it may remove and
    // reports false.
    EXPECT_FALSE (selector.removeChosenNetworkPort()) << "a local port is no network port to remove";
}

TEST (NetworkPortList, TheDialogSaysWhatIsWrongAndStaysOpenUntilAUrlIsTaken)
{
    std::vector<std::wstring> offered;
    // Stands in for the selector with the same contract: an empty string accepts the URL, any
    // other text is the problem to show.
    ui::NetworkPortDialog dialog ([&offered] (const std::wstring& url) -> std::string
    {
        offered.push_back (url);
        return url == L"rfc2217://rack-3:2000" ? "" : "no port number";
    });
    ui::NetworkPortDialogProbe probe { dialog };

    EXPECT_EQ (probe.url().getText(), "rfc2217://") << "the scheme most servers speak is typed in already";

    probe.url().setText ("rfc2217://rack-3", false);
    // triggerClick() only posts the click; the handler runs while messages are pumped, so the
    // problem text can be read only after that.
    probe.add().triggerClick();
    pumpMessages();
    EXPECT_EQ (probe.problem().getText(), "no port number");

    probe.url().setText ("  rfc2217://rack-3:2000 ", false);
    probe.add().triggerClick();
    pumpMessages();
    // The callback compares the URL exactly, so the trimming has to happen before the dialog
    // offers it.
    EXPECT_EQ (offered, (std::vector<std::wstring> { L"rfc2217://rack-3", L"rfc2217://rack-3:2000" })) << "blanks around it trimmed";
}

} // namespace vx40::test
