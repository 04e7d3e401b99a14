/*
 * Owns the look-and-feel and the main window, and ties their lifetimes to JUCE's start and end
 * calls. initialise makes the look-and-feel JUCE's default and then builds the window; shutdown
 * and the destructor undo this in reverse order. A quit request goes to the window while there is
 * one.
 */
#include "VX40Application.h"

#include "ConfiguratorLookAndFeel.h"
#include "MainWindow.h"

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

    mainWindow = std::make_unique<MainWindow> (getApplicationName() + " " + getApplicationVersion(), commands,
                                               [] { juce::JUCEApplicationBase::quit(); });
}

void VX40Application::shutdown()
{
    mainWindow = nullptr;
    releaseLookAndFeel();
}

void VX40Application::releaseLookAndFeel()
{
    // The destructor runs after shutdown has already been here; the second call then finds null
    // and stops.
    if (lookAndFeel == nullptr)
        return;

    // JUCE holds the default as a plain pointer, so it is cleared before its object is deleted.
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

} // namespace vx40::app
