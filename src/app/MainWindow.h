#pragma once

#include <ui/MainContentComponent.h>
#include <ui/MainMenu.h>
#include <ui/PortSelector.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vx40::app
{

/**
    The configurator's one window: a menu bar over the window content
    (ui::MainContentComponent), which keeps its size below the bar.

    The window is handed what lies outside it, so that it can be built
    without the application (as the window tests do): the command manager,
    whose commands it registers from the command table and whose first target
    it is, and what quitting does. It performs Quit itself, after the
    content's questions (a running transfer, unwritten edits), and hands
    every other command to its content.
*/
class MainWindow : public juce::DocumentWindow,
                   public juce::ApplicationCommandTarget
{
public:
    /** `quit` ends the program (JUCEApplication::quit in the program);
        `listPorts`: where the port list comes from (the machine's own ports
        unless a test hands in a fixture). */
    MainWindow (juce::String name, juce::ApplicationCommandManager& commands, std::function<void()> quit,
                ui::PortSelector::Lister listPorts = ui::PortSelector::systemPorts);
    ~MainWindow() override;

    void closeButtonPressed() override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** Quits, asking first while a transfer runs or the list holds unwritten
        edits (see ui::MainContentComponent::requestQuit). */
    void requestQuit();

    ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    bool perform (const InvocationInfo&) override;

    /** The bar's height: one row of the content's controls. */
    static constexpr int menuBarHeight = 24;

private:
    void childrenChanged() override;
    void connectContent();

    juce::ApplicationCommandManager& commands;
    std::function<void()> quit;
    ui::MainMenu menu { commands };
    juce::Component::SafePointer<ui::MainContentComponent> connectedContent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};

} // namespace vx40::app
