#pragma once

#include <ui/PortSelector.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vx40::app
{

class ConfiguratorLookAndFeel;

/** The configurator as a JUCE application: one window, nothing kept between runs. */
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

    /** The one window; its client area is the MainContentComponent. */
    class MainWindow : public juce::DocumentWindow
    {
    public:
        /** `listPorts`: where the port list comes from (the machine's own
            ports unless a test hands in a fixture). */
        explicit MainWindow (juce::String name, ui::PortSelector::Lister listPorts = ui::PortSelector::systemPorts);
        void closeButtonPressed() override;
        bool keyPressed (const juce::KeyPress& key) override;

        /** Quits the application, asking first while a transfer runs (see
            ui::MainContentComponent::requestQuit). */
        void requestQuit();

        /** Replaces what quitting does (for tests, where the application's life
            cycle does not run). */
        void setQuitActionForTesting (std::function<void()> action);

    private:
        std::function<void()> quitOverride;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    void releaseLookAndFeel();

    // Declared before the window: it must outlive everything drawn with it.
    std::unique_ptr<ConfiguratorLookAndFeel> lookAndFeel;
    std::unique_ptr<MainWindow> mainWindow;
};

} // namespace vx40::app
