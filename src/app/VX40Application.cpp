#include "VX40Application.h"

#include "ConfiguratorLookAndFeel.h"

#include <ui/MainContentComponent.h>

namespace vx40::app
{

#ifndef VX40_VERSION
 #error "VX40_VERSION (the project's version) comes from CMake"
#endif

VX40Application::VX40Application() = default;

VX40Application::~VX40Application()
{
    mainWindow = nullptr;
    releaseLookAndFeel();
}

const juce::String VX40Application::getApplicationName()    { return "Orvek VX40 Configurator"; }
const juce::String VX40Application::getApplicationVersion() { return VX40_VERSION; }
bool VX40Application::moreThanOneInstanceAllowed()          { return true; }

void VX40Application::initialise (const juce::String&)
{
    // The program's own typeface for every text, before the first one is
    // measured: the window then starts without reading the desktop's fonts.
    lookAndFeel = std::make_unique<ConfiguratorLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());

    mainWindow = std::make_unique<MainWindow> (getApplicationName() + " " + getApplicationVersion());
}

void VX40Application::shutdown()
{
    mainWindow = nullptr;
    releaseLookAndFeel();
}

void VX40Application::releaseLookAndFeel()
{
    if (lookAndFeel == nullptr)
        return;

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    lookAndFeel = nullptr;
}

void VX40Application::anotherInstanceStarted (const juce::String&)
{
}

void VX40Application::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->requestQuit();
    else
        quit();
}

VX40Application::MainWindow::MainWindow (juce::String name, ui::PortSelector::Lister listPorts)
    : DocumentWindow (name, juce::Colours::lightgrey, DocumentWindow::allButtons, false)
{
    // Sized and placed before it goes onto the screen. A window already on the
    // desktop would be shown by setUsingNativeTitleBar() at the document
    // window's least size, and take the content's size only once the content
    // had been built.
    setUsingNativeTitleBar (true);
    setContentOwned (new ui::MainContentComponent (std::move (listPorts)), true);
    centreWithSize (getWidth(), getHeight());

    addToDesktop();
    setVisible (true);
    toFront (true);   // the keyboard focus, as a new window on a desktop gets it
}

void VX40Application::MainWindow::closeButtonPressed()
{
    requestQuit();
}

bool VX40Application::MainWindow::keyPressed (const juce::KeyPress& key)
{
    // With no control focused (as after a confirmation box has closed) the keys
    // come to the window itself: Escape still stops a running transfer, and
    // F1, F5, Ctrl+S and Ctrl+Q still work.
    if (ui::MainContentComponent::isWindowKey (key))
        if (auto* content = dynamic_cast<ui::MainContentComponent*> (getContentComponent()))
            if (content->keyPressed (key))
                return true;

    return DocumentWindow::keyPressed (key);
}

void VX40Application::MainWindow::requestQuit()
{
    auto quit = quitOverride != nullptr ? quitOverride : [] { juce::JUCEApplicationBase::quit(); };

    // A job still running is stopped first and its port closed: quitting must
    // never leave the port held, nor cut a write without the operator agreeing.
    if (auto* content = dynamic_cast<ui::MainContentComponent*> (getContentComponent()))
        content->requestQuit (std::move (quit));
    else
        quit();
}

void VX40Application::MainWindow::setQuitActionForTesting (std::function<void()> action)
{
    quitOverride = std::move (action);
}

} // namespace vx40::app
