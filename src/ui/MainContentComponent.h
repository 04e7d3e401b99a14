#pragma once

#include "GongComponent.h"

#include <jobs/DeviceJobs.h>
#include <serial/PortMap.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

/**
    Everything inside the configurator's window: the port chooser, Read and
    Write for the phone-number list, the phone-number editor, the gong panels,
    the logo and the status line.

    Every device operation runs to its end inside the event that starts it, on
    the message thread: it opens the selected port, does its work and closes the
    port again, and shows its outcome as one line in the status line.

    Hidden shortcuts for service technicians:
      Ctrl+Shift+N      show/hide the device file name field
      Ctrl+Shift+G      show/hide the second gong panel
      Ctrl+Shift+Alt+R  save the device's gong.mp3 to a local file
*/
class MainContentComponent : public juce::Component,
                             public juce::Button::Listener,
                             public juce::ChangeListener
{
public:
    MainContentComponent();
    ~MainContentComponent() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Lists the ports present afresh and preselects one (the last "AT PORT", else the first). */
    void refreshPorts();

    /** The port name of the port shown in the chooser, or null when none is shown.
        Points into portNames: valid until the next refreshPorts(). */
    const wchar_t* getSelectedPortName();

    /** Asks before a gong file on the device is overwritten; writes it after "Yes". */
    void confirmGongWrite (const juce::String& localPath, vx40jobs::GongSlot slot);

    /** Replaces the save dialog of the gong save (for tests): returns the chosen
        file, or a default File for a cancelled dialog. */
    void setSaveFileChooserForTesting (std::function<juce::File()> chooser);

    /** Replaces the port discovery (for tests). */
    void setPortListerForTesting (std::function<PortMap()> lister);

private:
    /** The port shown in the chooser; empty when none is. */
    std::wstring selectedPort();
    void readPhoneNumbers();
    void confirmPhoneNumbersWrite();
    void writePhoneNumbers (int dialogResult);
    void writeGong (int dialogResult, const juce::String& localPath, vx40jobs::GongSlot slot);
    void saveGong();
    juce::File chooseGongSaveFile();
    void describeForScreenReaders();

    void setStatus (const juce::String& text);

    std::unique_ptr<juce::Drawable> refreshImageNormal;
    std::unique_ptr<juce::Drawable> refreshImageOver;
    std::unique_ptr<juce::Drawable> refreshImageDown;
    std::unique_ptr<juce::Drawable> logoDrawable;

    juce::TooltipWindow tooltipWindow;
    juce::ComboBox portComboBox;
    juce::DrawableButton refreshPortsButton;
    juce::TextButton readFileButton;
    juce::TextButton writeFileButton;
    juce::TextEditor fileNameEditor;
    juce::Label fileNameLabel;
    juce::TextEditor phoneNumbersEditor;
    GongComponent gongPanel;
    GongComponent gongRPanel;
    juce::Label statusLabel;
    PortMap portNames;
    int contentWidth;
    int contentHeight;

    std::function<juce::File()> saveFileChooserOverride;
    std::function<PortMap()> portListerOverride;

    friend struct MainContentComponentProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
