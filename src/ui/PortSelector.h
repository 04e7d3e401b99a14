#pragma once

#include "PortHotPlug.h"

#include <serial/PortChoice.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vx40::ui
{

/**
    The port chooser: a combo box of the ports present and the refresh
    button. The list follows ports that come and go by itself (PortHotPlug).
    Which port is chosen is serial::PortChoice's to say; the chooser shows it and
    hands it the operator's picks.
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
    explicit PortSelector (Lister listPorts = systemPorts, const std::wstring& rememberedIdentity = {});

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

    /** Called with a note for the operator about ports that came and went (a
        port taken away at once by another service). */
    std::function<void (const juce::String&)> onNote;

    /** Takes the ports from `listPorts` from now on and forgets the choice,
        as on a fresh start (tests). */
    void setListerForTesting (Lister listPorts);

    void resized() override;

private:
    void showChoice();
    void pickedInList();

    Lister listPorts;
    serial::PortChoice choice;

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
