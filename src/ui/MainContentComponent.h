#pragma once

#include "GongComponent.h"
#include "JobRunner.h"
#include "PortHotPlug.h"
#include "Settings.h"
#include "TransferProgress.h"

#include <jobs/DeviceJobs.h>
#include <serial/PortInfo.h>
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

    Every device operation runs on a worker thread (JobRunner), one at a time:
    it opens the selected port, does its work and closes the port again, while
    the window stays alive. Confirmations and the save dialog come before it,
    on the message thread. Meanwhile the status line shows what is moved and
    how far, the controls that would start another job or change its port are
    disabled, and Escape or the status row's Cancel button stops the job (a
    write only after a confirmation). At the end the status line shows the
    job's outcome as one line and the controls come back.

    Hidden shortcuts for service technicians:
      Ctrl+Shift+N      show/hide the device file name field
      Ctrl+Shift+G      show/hide the second gong panel
      Ctrl+Shift+Alt+R  save the device's gong.mp3 to a local file
*/
class MainContentComponent : public juce::Component,
                             public juce::Button::Listener,
                             public juce::ChangeListener,
                             private juce::Timer
{
public:
    MainContentComponent();
    ~MainContentComponent() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Lists the ports present afresh. The chosen port stays chosen (found again
        by its identity, or shown as "(unplugged)" when it is gone); when none is
        chosen yet, the port last used successfully is, else the last "AT PORT",
        else the first (until an "AT PORT" appears). During a job the list waits
        for the job's end. */
    void refreshPorts();

    /** The port name of the port shown in the chooser, or null when none is shown.
        Valid until the next refreshPorts(). */
    const wchar_t* getSelectedPortName();

    /** Asks before a gong file on the device is overwritten; writes it after "Yes". */
    void confirmGongWrite (const juce::String& localPath, vx40jobs::GongSlot slot);

    /** Replaces the save dialog of the gong save (for tests): returns the chosen
        file, or a default File for a cancelled dialog. */
    void setSaveFileChooserForTesting (std::function<juce::File()> chooser);

    /** Replaces the port discovery (for tests); the choice made from the old
        list is forgotten, as on a fresh start. */
    void setPortListerForTesting (std::function<PortMap()> lister);
    void setPortListerForTesting (std::function<PortList()> lister);

    /** True from the start of a device job until its outcome shows in the status line. */
    bool isTransferRunning() const noexcept;

    /** The window is to close. Without a running job `quit` is called at once.
        During one the operator is asked first, told what quitting does to the
        device file; after "Quit" the job is stopped, and `quit` is called once
        the job has closed the device file and the port. */
    void requestQuit (std::function<void()> quit);

private:
    /** A device job as the window runs it. */
    struct JobPlan
    {
        juce::String deviceFile;    // the device file it moves, e.g. "gong.mp3"
        bool writes = false;        // stopping it leaves the device file incomplete
        bool phoneList = false;     // it reads or writes what the editor shows
        juce::String startText;     // the status until progress is reported
        juce::String action;        // what progress is about, e.g. "Writing gong.mp3"
        JobRunner::Work work;       // on the worker: values only, no window state
        std::function<void (const vx40jobs::JobResult&)> whenSucceeded;   // on the message thread
    };

    bool startJob (JobPlan plan);
    void finishJob (const vx40jobs::JobResult& result);
    void setJobControlsEnabled (bool enabled, bool phoneListJob);
    void timerCallback() override;
    void showProgress();
    void requestCancel();
    void askBeforeStoppingWrite();
    juce::String stoppingText (const juce::String& what) const;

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

    // The port chooser (PortList.cpp).
    void showPorts();
    void portChosen();
    int unpluggedItemId() const;
    void rememberPortUsed();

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
    juce::TextButton cancelButton;
    ConfiguratorSettings settings;
    PortList ports;                        // as listed last
    std::optional<PortInfo> chosenPort;    // the operator's choice, also when unplugged
    bool chosenPortUnplugged = false;
    bool choiceIsOnlyTheFirst = false;     // taken for being listed first, not chosen
    bool refreshWhenJobEnds = false;
    std::unique_ptr<PortHotPlug> portHotPlug;
    int contentWidth;
    int contentHeight;

    std::function<juce::File()> saveFileChooserOverride;
    std::function<PortList()> portListerOverride;

    // The running job (message thread).
    std::optional<JobPlan> runningJob;
    int jobSerial = 0;   // tells a late answer about an earlier job from one about this
    TimeLeftEstimate timeLeft;
    juce::Component::SafePointer<juce::AlertWindow> stopWriteQuestion;
    std::function<void()> quitWhenStopped;
    bool quitQuestionShowing = false;

    // Last: destroyed first, so a job still running ends while the rest exists.
    JobRunner jobRunner { *this };

    friend struct MainContentComponentProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
