#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vx40::app
{

class ConfiguratorLookAndFeel;
class MainWindow;

/** The configurator as a JUCE application: one window (MainWindow), and the
    command manager its menu bar and keys go through. */
class VX40Application : public juce::JUCEApplication
{
public:
    VX40Application();
    ~VX40Application() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

private:
    void releaseLookAndFeel();

    // Declared before the window: it must outlive everything drawn with it.
    std::unique_ptr<ConfiguratorLookAndFeel> lookAndFeel;
    juce::ApplicationCommandManager commands;   // before the window, which registers with it
    std::unique_ptr<MainWindow> mainWindow;
};

} // namespace vx40::app
