#include "ContentCommands.h"

namespace vx40::ui
{

ContentCommands::ContentCommands (State stateToRead, std::map<CommandId, std::function<void()>> commandActions)
    : state (std::move (stateToRead)),
      actions (std::move (commandActions))
{
}

juce::ApplicationCommandTarget* ContentCommands::getNextCommandTarget()
{
    // The last of the chain: the window's own commands start at the window,
    // which hands the rest to its content.
    return nullptr;
}

void ContentCommands::getAllCommands (juce::Array<juce::CommandID>& ids)
{
    ids.addArray (commandsPerformedBy (Performer::content));
}

void ContentCommands::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    const auto* command = findCommand (id);
    if (command == nullptr)
        return;

    describe (*command, info);
    const auto running = state.transferRunning();

    switch (command->id)
    {
        case CommandId::readList:
        case CommandId::writeList:
        case CommandId::writeGong:
        case CommandId::saveGong:
        case CommandId::saveUnit:
        case CommandId::applyUnit:
        case CommandId::saveWindowAsUnit:
        case CommandId::refreshPorts:
        case CommandId::addNetworkPort:
            info.setActive (! running);   // as the buttons are
            break;

        case CommandId::writeSecondGong:
            // Only the panel that shows says which file goes out; a hidden
            // one would write a path nobody looked at.
            info.setActive (! running && state.secondGongShown());
            break;

        case CommandId::removeNetworkPort:
            info.setActive (! running && state.chosenIsNetworkPort());
            break;

        case CommandId::stopTransfer:
            info.setActive (running);
            break;

        case CommandId::checkGongsAfterWriting:
            // A write reads the setting when it starts: it may change meanwhile.
            info.setTicked (state.checkGongsAfterWriting());
            break;

        case CommandId::showHistory:
        case CommandId::showAbout:
        case CommandId::toggleFileNameField:
        case CommandId::toggleSecondGong:
        case CommandId::quit:
            break;
    }
}

bool ContentCommands::perform (const InvocationInfo& info)
{
    const auto found = actions.find (static_cast<CommandId> (info.commandID));

    if (found == actions.end() || found->second == nullptr)
        return false;

    found->second();
    return true;
}

} // namespace vx40::ui
