#include "MainWindow.h"

#include <ui/Colours.h>
#include <ui/Commands.h>
#include <ui/MainContentComponent.h>

namespace vx40::app
{

MainWindow::MainWindow (juce::String name, juce::ApplicationCommandManager& commandManager,
                        std::function<void()> quitProgram, ui::PortSelector::Lister listPorts)
    : DocumentWindow (name, ui::colours::background, DocumentWindow::allButtons, false),
      commands (commandManager),
      quit (std::move (quitProgram))
{
    ui::registerCommands (commands);

    // Menus and keys start here whatever has the keyboard focus: the window
    // performs Quit and passes the rest to its content.
    commands.setFirstCommandTarget (this);

    // Sized and placed before it goes onto the screen. A window already on the
    // desktop would be shown by setUsingNativeTitleBar() at the document
    // window's least size, and take the content's size only once the content
    // had been built. The bar comes before the content, so that the window
    // takes the content's size plus the bar's.
    setUsingNativeTitleBar (true);
    setMenuBar (&menu, menuBarHeight);

    // The bar is drawn in its button colour, see-through, over the window's
    // own: on the window's dark blue, with this slate, its white names have
    // a contrast of about 13:1 (and over 4.5:1 still when the window is not
    // the active one and they are drawn half see-through). On the light grey
    // the window had, they had 3.2:1.
    if (auto* bar = getMenuBarComponent())
        bar->setColour (juce::TextButton::buttonColourId, ui::menuBarColour);

    setContentOwned (new ui::MainContentComponent (std::move (listPorts)), true);
    centreWithSize (getWidth(), getHeight());

    addToDesktop();
    setVisible (true);
    toFront (true);   // the keyboard focus, as a new window on a desktop gets it
}

MainWindow::~MainWindow()
{
    if (connectedContent != nullptr)
        connectedContent->onCommandStateChanged = nullptr;

    if (commands.getFirstCommandTarget (0) == this)
        commands.setFirstCommandTarget (nullptr);

    // The bar refers to the menu, which goes before the document window's parts.
    setMenuBar (nullptr);
}

void MainWindow::childrenChanged()
{
    DocumentWindow::childrenChanged();
    connectContent();
}

void MainWindow::connectContent()
{
    // Whichever content shows, its state changes reach the menus.
    auto* content = dynamic_cast<ui::MainContentComponent*> (getContentComponent());

    if (content == connectedContent.getComponent())
        return;

    if (connectedContent != nullptr)
        connectedContent->onCommandStateChanged = nullptr;

    connectedContent = content;

    if (content != nullptr)
        content->onCommandStateChanged = [&manager = commands] { manager.commandStatusChanged(); };
}

void MainWindow::closeButtonPressed()
{
    requestQuit();
}

bool MainWindow::keyPressed (const juce::KeyPress& key)
{
    // With no control focused (as after a confirmation box has closed) the
    // keys come to the window itself: every command's key still works.
    return ui::performForKey (*this, key) || DocumentWindow::keyPressed (key);
}

void MainWindow::requestQuit()
{
    // A job still running is stopped first and its port closed: quitting must
    // never leave the port held, nor cut a write without the operator agreeing.
    if (auto* content = dynamic_cast<ui::MainContentComponent*> (getContentComponent()))
        content->requestQuit (quit);
    else if (quit != nullptr)
        quit();
}

juce::ApplicationCommandTarget* MainWindow::getNextCommandTarget()
{
    // Whichever content the window shows now (tests put their own in).
    if (auto* content = dynamic_cast<ui::MainContentComponent*> (getContentComponent()))
        return &content->commandTarget();

    return dynamic_cast<ApplicationCommandTarget*> (getContentComponent());
}

void MainWindow::getAllCommands (juce::Array<juce::CommandID>& ids)
{
    ids.addArray (ui::commandsPerformedBy (ui::Performer::window));
}

void MainWindow::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    // Quit is always there: its questions say what it would cost.
    if (const auto* command = ui::findCommand (id))
        ui::describe (*command, info);
}

bool MainWindow::perform (const InvocationInfo& info)
{
    switch (info.commandID)
    {
        case ui::CommandId::quit:
            requestQuit();
            return true;

        default:
            return false;
    }
}

} // namespace vx40::app
