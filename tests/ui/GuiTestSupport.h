#pragma once

#include <ui/GongPreview.h>
#include <ui/JobHistoryView.h>
#include <ui/MainContentComponent.h>
#include <ui/NetworkPortDialog.h>
#include <ui/Questions.h>
#include <ui/Settings.h>
#include <ui/UnitApplyDialog.h>

#include "PortLists.h"
#include "ScopedEnvironment.h"
#include "TemporaryDirectory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>

namespace vx40::ui
{

/** Reaches the children of the window's parts the way the user sees them. */
struct PortSelectorProbe
{
    ui::PortSelector& s;

    juce::ComboBox& comboBox()              { return s.comboBox; }
    juce::DrawableButton& refreshButton()   { return s.refreshButton; }
};

struct PhoneListPanelProbe
{
    ui::PhoneListPanel& p;

    juce::TextButton& readButton()      { return p.readButton; }
    juce::TextButton& writeButton()     { return p.writeButton; }
    juce::TextEditor& fileName()        { return p.fileNameEditor; }
    juce::Label& fileNameLabel()        { return p.fileNameLabel; }
    juce::TextEditor& editor()          { return p.editor; }
};

struct StatusBarProbe
{
    ui::StatusBar& s;

    juce::Label& label()                { return s.label; }
    juce::TextButton& cancelButton()    { return s.cancelButton; }
};

struct GongPathEditorProbe
{
    juce::TextEditor& e;

    juce::Button& previewButton()   { return dynamic_cast<ui::GongPathEditor&> (e).previewButton; }
};

struct GongComponentProbe
{
    ui::GongComponent& g;

    juce::Label& title()            { return g.titleLabel; }
    juce::TextEditor& path()        { return g.pathEditor; }
    juce::TextButton& write()       { return g.writeButton; }
    juce::TextButton& browse()      { return g.browseButton; }
};

struct GongPreviewProbe
{
    ui::GongPreview& p;

    juce::TextButton& play()             { return p.playButton; }
    juce::TextButton& deviceGong()       { return p.deviceButton; }
    juce::TextButton& save()             { return p.saveButton; }
    juce::String heading()               { return p.headingLabel.getText(); }
    juce::String duration()              { return p.durationLabel.getText(); }
    ui::WaveformView& waveform()             { return p.waveform; }
};

struct NetworkPortDialogProbe
{
    NetworkPortDialog& d;

    juce::TextEditor& url()       { return d.urlEditor; }
    juce::Label& problem()        { return d.problemLabel; }
    juce::TextButton& add()       { return d.addButton; }
};

struct UnitApplyRowProbe
{
    ui::UnitApplyRow& r;

    juce::ToggleButton& tick()          { return r.tick; }
    juce::String name()                 { return r.shownName(); }
    juce::String nameShown()            { return r.name.getText(); }
    juce::String barText()              { return r.shownAction(); }
};

struct UnitApplyDialogProbe
{
    ui::UnitApplyDialog& d;

    juce::String bundleSummary()                { return d.bundleLabel.getText(); }
    juce::ToggleButton& readBack()              { return d.readBackTick; }
    juce::ToggleButton& anotherModel()          { return d.anotherModelTick; }
    juce::TextButton& retry()                   { return d.retryButton; }
    juce::TextButton& start()                   { return d.startButton; }
    juce::TextButton& check()                   { return d.checkButton; }
    juce::ToggleButton& onlyChanged()           { return d.onlyChangedTick; }
    juce::TextButton& cancel()                  { return d.cancelButton; }
    juce::Viewport& rowsView()                  { return d.rowsView; }
    const ui::WrappedText& summary()            { return d.summary; }
    juce::TextButton& report()                  { return d.reportButton; }
    std::size_t rowCount()                      { return d.rows.size(); }
    ui::UnitApplyRow& row (std::size_t i)       { return *d.rows.at (i); }
};

struct MainContentComponentProbe
{
    ui::MainContentComponent& c;

    ui::PortSelector& portSelector()            { return c.portSelector; }
    ui::PhoneListPanel& phoneList()             { return c.phoneList; }
    ui::StatusBar& statusBar()                  { return c.statusBar; }

    juce::ComboBox& ports()                 { return PortSelectorProbe { c.portSelector }.comboBox(); }
    juce::DrawableButton& refreshButton()   { return PortSelectorProbe { c.portSelector }.refreshButton(); }
    juce::TextButton& readButton()          { return PhoneListPanelProbe { c.phoneList }.readButton(); }
    juce::TextButton& writeButton()         { return PhoneListPanelProbe { c.phoneList }.writeButton(); }
    juce::TextEditor& fileName()            { return PhoneListPanelProbe { c.phoneList }.fileName(); }
    juce::Label& fileNameLabel()            { return PhoneListPanelProbe { c.phoneList }.fileNameLabel(); }
    juce::TextEditor& phoneNumbers()        { return PhoneListPanelProbe { c.phoneList }.editor(); }
    ui::GongComponent& gong()                   { return c.gongPanel; }
    ui::GongComponent& gongR()                  { return c.gongRPanel; }
    juce::Label& status()                   { return StatusBarProbe { c.statusBar }.label(); }
    juce::TextButton& cancelButton()        { return StatusBarProbe { c.statusBar }.cancelButton(); }
    juce::Drawable* logo()                  { return c.logo.get(); }
    juce::String statusText()               { return c.statusBar.getText(); }

    /** The job history's window while it shows (Ctrl+H), else null. */
    juce::DialogWindow* historyWindow()     { return c.historyWindow.getComponent(); }

    /** The table in it, or null. */
    ui::JobHistoryView* history()
    {
        auto* window = historyWindow();
        return window != nullptr ? dynamic_cast<ui::JobHistoryView*> (window->getContentComponent()) : nullptr;
    }

    /** The unit dialog while it shows, else null. */
    ui::UnitApplyDialog* unitApplyDialog()
    {
        return c.unitJobs.unitApplyDialog();
    }

    /** The unit dialog's window while it shows, else null. */
    juce::DialogWindow* unitApplyWindow()   { return c.unitJobs.unitApplyDialogWindow(); }

    /** What a job started now would open; empty when no port is chosen. */
    std::wstring selectedPort()             { return c.portSelector.selectedPort(); }
    void refreshPorts()                     { c.portSelector.refresh(); }
};

} // namespace vx40::ui

namespace vx40::test
{

using ui::PortSelectorProbe;
using ui::PhoneListPanelProbe;
using ui::StatusBarProbe;
using ui::GongPathEditorProbe;
using ui::GongComponentProbe;
using ui::GongPreviewProbe;
using ui::MainContentComponentProbe;
using ui::NetworkPortDialogProbe;
using ui::UnitApplyRowProbe;
using ui::UnitApplyDialogProbe;

/** Where the window tests take their port list from: never the machine's own. */
inline ui::PortSelector::Lister listing (serial::PortList ports)
{
    return [ports] { return ports; };
}

inline ui::PortSelector::Lister noPorts()
{
    return listing ({});
}

/** The window's collaborators as a test holds them: each dialog and question
    answers as the test's chooser says when it is asked, so that a test may
    change its answer as it goes; one the test has not set answers as a
    cancelled dialog would. The gong previews play to `audioOutputs` when it
    is set when they open their output, else to the system's own. It must
    outlive the window (or panel) it is given to. */
struct TestCollaborators
{
    std::function<juce::File()> gongOpen, gongSave, unitSave, reportFile;
    std::function<juce::File (const juce::File& startIn)> unitOpen;
    std::function<juce::String (const juce::StringArray& offered)> bundleModel;
    audio::GongPlayer::DeviceTypes audioOutputs;

    /** A gong panel's collaborators, for a panel of its own or the window's two. */
    ui::GongCollaborators forGongPanel()
    {
        ui::GongCollaborators panel;
        panel.chooseOpenFile = [this] (const juce::File&) { return gongOpen != nullptr ? gongOpen() : juce::File(); };
        panel.audioDeviceTypes = [this] (juce::AudioDeviceManager& manager)
        {
            if (audioOutputs != nullptr)
                audioOutputs (manager);
        };
        return panel;
    }

    ui::WindowCollaborators forWindow (ui::PortSelector::Lister listPorts)
    {
        ui::WindowCollaborators window;
        window.listPorts = std::move (listPorts);
        window.gongPanels = forGongPanel();
        window.chooseGongSaveFile = [this] (const juce::String&, const juce::File&)
        {
            return gongSave != nullptr ? gongSave() : juce::File();
        };
        window.chooseUnitSaveFile = [this] (const juce::String&, const juce::String&, const juce::File&)
        {
            return unitSave != nullptr ? unitSave() : juce::File();
        };
        window.chooseUnitOpenFile = [this] (const juce::File& startIn)
        {
            return unitOpen != nullptr ? unitOpen (startIn) : juce::File();
        };
        window.chooseReportFile = [this] { return reportFile != nullptr ? reportFile() : juce::File(); };
        window.chooseBundleModel = [this] (const juce::StringArray& offered)
        {
            return bundleModel != nullptr ? bundleModel (offered) : juce::String();
        };
        return window;
    }
};

/** Settings of a scope's own, where the program keeps them: XDG_CONFIG_HOME
    names a fresh folder, so every window made meanwhile keeps its settings
    in `file` (no file there until one is written); the folder named before
    comes back when the scope ends. */
struct OwnSettingsHome
{
    TemporaryDirectory home { "vx40-settings" };
    ScopedEnvironment configHome { "XDG_CONFIG_HOME", home.path().string() };
    const juce::File file = ui::ConfiguratorSettings::userFile();
};

/** Clicks the button as the operator would, at once; a disabled button takes no click. */
inline void click (juce::Button& button)
{
    if (button.isEnabled() && button.onClick != nullptr)
        button.onClick();
}

/** Lets queued messages (change messages, modal callbacks) be delivered. */
inline void pumpMessages (int milliseconds = 50)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Pumps the message loop until the panel's MP3 check (for its tooltip, or
    before Write's question) has reported; false when `limitMs` passed first.
    The limit only keeps a hung check from hanging the suite. */
inline bool waitForFileCheck (ui::GongComponent& panel, int limitMs = 30000)
{
    const auto giveUp = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (limitMs);

    while (panel.isCheckingFile())
    {
        if (juce::Time::getMillisecondCounter() > giveUp)
            return false;

        pumpMessages (10);
    }

    return true;
}

/** The modal confirmation box that is showing, or null. */
inline juce::AlertWindow* showingAlert()
{
    pumpMessages();
    auto* manager = juce::ModalComponentManager::getInstance();

    for (int i = manager->getNumModalComponents(); --i >= 0;)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (manager->getModalComponent (i)))
            return alert;

    return nullptr;
}

/** The message of a box as it was given, as a screen reader reads it after the title. */
inline juce::String alertMessage (const juce::AlertWindow& alert)
{
    return alert.getDescription().fromFirstOccurrenceOf (alert.getName() + ". ", false, false);
}

/** Presses `key` in the showing box the way the keyboard does: to the control
    that has the keyboard focus in it (its default button), which passes on
    what it does not use. False when no box shows, or it never got the focus
    (the limit only keeps a window system that never hands it over from
    hanging the suite). */
inline bool pressKeyInAlert (const juce::KeyPress& key, int limitMs = 10000)
{
    auto* alert = showingAlert();
    if (alert == nullptr || alert->getPeer() == nullptr)
        return false;

    const auto giveUp = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (limitMs);

    while (! alert->hasKeyboardFocus (true))
    {
        if (juce::Time::getMillisecondCounter() > giveUp)
            return false;

        pumpMessages (10);
    }

    alert->getPeer()->handleKeyPress (key);
    pumpMessages();
    return true;
}

/** Presses the named button of the showing box; false when no box shows. */
inline bool answerAlert (const juce::String& buttonText)
{
    auto* alert = showingAlert();
    if (alert == nullptr)
        return false;

    alert->triggerButtonClick (buttonText);
    pumpMessages();
    return true;
}

/** WCAG's relative luminance of a colour. */
inline double luminance (juce::Colour colour)
{
    const auto channel = [] (juce::uint8 value)
    {
        const auto c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
    };

    return 0.2126 * channel (colour.getRed()) + 0.7152 * channel (colour.getGreen()) + 0.0722 * channel (colour.getBlue());
}

/** WCAG's contrast ratio of two colours, from 1 (none) to 21 (black on white). */
inline double contrast (juce::Colour a, juce::Colour b)
{
    const auto la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

inline juce::KeyPress keyWith (int modifiers, int keyCode)
{
    return juce::KeyPress (keyCode, juce::ModifierKeys (modifiers), 0);
}

} // namespace vx40::test
