#include "VX40Application.h"

#include <ui/MainContentComponent.h>

VX40Application::~VX40Application()
{
    mainWindow = nullptr;
}

const juce::String VX40Application::getApplicationName()    { return "Orvek VX40 Configurator"; }
const juce::String VX40Application::getApplicationVersion() { return "0.8.0"; }
bool VX40Application::moreThanOneInstanceAllowed()          { return true; }

void VX40Application::initialise (const juce::String&)
{
    mainWindow = std::make_unique<MainWindow> (getApplicationName() + " " + getApplicationVersion());
}

void VX40Application::shutdown()
{
    mainWindow = nullptr;
}

void VX40Application::anotherInstanceStarted (const juce::String&)
{
}

void VX40Application::systemRequestedQuit()
{
    quit();
}

VX40Application::MainWindow::MainWindow (juce::String name)
    : DocumentWindow (name, juce::Colours::lightgrey, DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainContentComponent(), true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

void VX40Application::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

