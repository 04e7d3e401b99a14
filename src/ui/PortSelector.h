#pragma once

#include "PortHotPlug.h"

#include <serial/PortChoice.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vx40::ui
{

/**
    The port chooser: a combo box of the ports present and the refresh
    button. The list follows ports that come and go by itself (PortHotPlug).
    Which port is chosen is serial::PortChoice's to say; the chooser shows it and
    hands it the operator's picks.

    Network ports (rfc2217://, socket://) that the operator added are listed
    with the local ones, e.g. as "rfc2217://rack-3:2000", and chosen the same
    way. They stay in the list until removed: coming and going is for local
    ports only, and a network port that cannot be reached fails its job with
    its cause, as an unplugged one does.
*/
class PortSelector : public juce::Component
{
public:
    /** Where the list comes from. */
    using Lister = std::function<serial::PortList()>;

    /** The serial ports present on this machine. */
    static serial::PortList systemPorts();

    /** Lists the ports at once. `rememberedIdentity` is the port used
        successfully in an earlier run (see serial::PortChoice). */
    explicit PortSelector (Lister listPorts = systemPorts, const std::wstring& rememberedIdentity = {},
                           std::vector<std::wstring> networkPortUrls = {});

    /** Lists the ports present afresh, keeping the choice (see PortChoice);
        during a job it waits for the job's end. */
    void refresh();

    /** The port name of the port shown as chosen (also an unplugged one:
        opening it then says it is missing); empty when none is. */
    std::wstring selectedPort() const;

    /** The record of the port selectedPort() names (its identity and display
        name, for the job log); an empty record when none is chosen. */
    serial::PortInfo selectedPortInfo() const;

    /** A job on the chosen port succeeded. Returns its identity to keep for
        the next run; nothing when no present port is chosen. */
    std::optional<std::wstring> rememberChosenPort();

    /** While a job runs the chooser is disabled and the list keeps still;
        ports that came or went meanwhile are listed when it ends. */
    void setJobRunning (bool running);

    /** Adds a network port by its URL ("rfc2217://rack-3:2000", "socket://[::1]:2001")
        and chooses it. Empty when it was added (or was listed already), else what
        is wrong with the URL; nothing changes then. */
    std::string addNetworkPort (const std::wstring& url);

    /** Every port the list shows now, the network ports among them, in its
        order (an unplugged chosen port is not one of them). */
    std::vector<serial::PortInfo> listedPorts() const   { return serial::shownPorts (lastListed); }

    /** True when the chosen port is a network port the operator added. */
    bool chosenIsNetworkPort() const;

    /** Takes the chosen network port out of the list; the list then picks a
        port as on a fresh start. False when the chosen port is no network port. */
    bool removeChosenNetworkPort();

    /** The URLs of the network ports added, in the order they were added. */
    const std::vector<std::wstring>& networkPorts() const noexcept   { return networkUrls; }

    /** Called when a network port was added or removed, to keep the list for the next run. */
    std::function<void (const std::vector<std::wstring>& urls)> onNetworkPortsChanged;

    /** Called each time the list has been made afresh (ports came or went,
        Refresh, a network port added), with listedPorts() already the new list. */
    std::function<void()> onListed;

    /** Called with a note for the operator about ports that came and went (a
        port taken away at once by another service). */
    std::function<void (const juce::String&)> onNote;

    void resized() override;

private:
    void showChoice();
    void pickedInList();

    const Lister listPorts;
    std::vector<std::wstring> networkUrls;
    serial::PortChoice choice;
    serial::PortList lastListed;   // as handed to the choice last

    std::unique_ptr<juce::Drawable> refreshImageNormal;
    std::unique_ptr<juce::Drawable> refreshImageOver;
    std::unique_ptr<juce::Drawable> refreshImageDown;

    juce::ComboBox comboBox;
    juce::DrawableButton refreshButton { "Refresh ports", juce::DrawableButton::ImageFitted };

    // Last: destroyed first, so that no change is reported to a half-gone chooser.
    PortHotPlug hotPlug;

    friend struct PortSelectorProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PortSelector)
};

} // namespace vx40::ui
