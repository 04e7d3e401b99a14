#pragma once

#include "Commands.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

namespace vx40::ui
{

/**
    The commands of the table (Commands.h) that the window's content carries
    out, all but Quit: the command target for the menu bar and for the keys
    alike. The window hands it every command it does not perform itself.

    It is given what each command does and what its state depends on; a
    command is active while it can act: those that would start a transfer or
    change its port are greyed out while one runs, "Write second gong" while
    its panel is hidden, "Stop the transfer" while none runs.
*/
class ContentCommands : public juce::ApplicationCommandTarget
{
public:
    /** What the commands' state is read from, when a menu or a key asks. */
    struct State
    {
        std::function<bool()> transferRunning;
        std::function<bool()> secondGongShown;
        std::function<bool()> chosenIsNetworkPort;
        std::function<bool()> checkGongsAfterWriting;
    };

    /** `actions`: what each command the content performs does. */
    ContentCommands (State state, std::map<CommandId, std::function<void()>> actions);

    ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    bool perform (const InvocationInfo&) override;

private:
    State state;
    std::map<CommandId, std::function<void()>> actions;

    JUCE_DECLARE_NON_COPYABLE (ContentCommands)
};

} // namespace vx40::ui
