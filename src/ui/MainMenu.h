#pragma once

#include "Commands.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vx40::ui
{

/**
    The window's menu bar: File, Device and Help, made from the command table
    (Commands.h). Each item is a command item of the manager, so that choosing
    it runs the command through the manager, and the item shows the command's
    key and is greyed out whenever the command is (while a transfer runs, for
    those that would start another). The menus are made anew each time one
    opens, so they always show the commands' state of that moment.
*/
class MainMenu : public juce::MenuBarModel
{
public:
    explicit MainMenu (juce::ApplicationCommandManager& commands);
    ~MainMenu() override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;

    /** Nothing: a command item is run by the command manager itself. */
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    /** The menus in the bar, left to right. */
    static std::vector<Menu> menus();

private:
    juce::ApplicationCommandManager& commands;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenu)
};

} // namespace vx40::ui
