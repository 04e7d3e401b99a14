#include "MainMenu.h"

namespace vx40::ui
{

MainMenu::MainMenu (juce::ApplicationCommandManager& commandManager)
    : commands (commandManager)
{
    // A change of a command's state (a transfer started or ended, the second
    // gong panel shown) redraws the bar.
    setApplicationCommandManagerToWatch (&commands);
}

MainMenu::~MainMenu()
{
    setApplicationCommandManagerToWatch (nullptr);
}

std::vector<Menu> MainMenu::menus()
{
    return { Menu::file, Menu::device, Menu::help };
}

juce::StringArray MainMenu::getMenuBarNames()
{
    juce::StringArray names;

    for (auto menu : menus())
        names.add (menuTitle (menu));

    return names;
}

juce::PopupMenu MainMenu::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    juce::PopupMenu popup;
    const auto all = menus();

    if (! juce::isPositiveAndBelow (topLevelMenuIndex, (int) all.size()))
        return popup;

    const auto menu = all[(size_t) topLevelMenuIndex];
    int group = -1;

    for (const auto& command : commandTable())
    {
        if (command.menu != menu)
            continue;

        if (group >= 0 && command.group != group)
            popup.addSeparator();

        group = command.group;
        popup.addCommandItem (&commands, command.id);
    }

    // The keys as the About box spells them ("Ctrl+S"), rather than JUCE's
    // "ctrl + S"; only the first of a command's keys, the others being variants.
    for (juce::PopupMenu::MenuItemIterator items (popup); items.next();)
    {
        auto& item = items.getItem();

        if (const auto* command = findCommand (item.itemID); command != nullptr && ! command->keys.empty())
            item.shortcutKeyDescription = keyText (command->keys.front());
    }

    return popup;
}

void MainMenu::menuItemSelected (int, int)
{
}

} // namespace vx40::ui
