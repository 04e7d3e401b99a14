#pragma once

#include <ui/MainContentComponent.h>

#include <juce_gui_basics/juce_gui_basics.h>

/** Reaches the children of the window the way the user sees them. */
struct MainContentComponentProbe
{
    MainContentComponent& c;

    juce::ComboBox& ports()                 { return c.portComboBox; }
    juce::DrawableButton& refreshButton()   { return c.refreshPortsButton; }
    juce::TextButton& readButton()          { return c.readFileButton; }
    juce::TextButton& writeButton()         { return c.writeFileButton; }
    juce::TextEditor& fileName()            { return c.fileNameEditor; }
    juce::Label& fileNameLabel()            { return c.fileNameLabel; }
    juce::TextEditor& phoneNumbers()        { return c.phoneNumbersEditor; }
    GongComponent& gong()                   { return c.gongPanel; }
    GongComponent& gongR()                  { return c.gongRPanel; }
    juce::Label& status()                   { return c.statusLabel; }
    juce::TextButton& cancelButton()        { return c.cancelButton; }
    juce::Drawable* logo()                  { return c.logoDrawable.get(); }
    juce::String statusText()               { return c.statusLabel.getText(); }
};

struct GongComponentProbe
{
    GongComponent& g;

    juce::TextEditor& path()        { return *g.pathEditor; }
    juce::TextButton& write()       { return *g.writeButton; }
    juce::TextButton& browse()      { return *g.browseButton; }
};

/** Lets queued messages (change messages, modal callbacks) be delivered. */
inline void pumpMessages (int milliseconds = 50)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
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

/** The message of a box, as a screen reader reads it after the title. */
inline juce::String alertMessage (const juce::AlertWindow& alert)
{
    return alert.getDescription().fromFirstOccurrenceOf (alert.getName() + ". ", false, false);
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

inline juce::KeyPress keyWith (int modifiers, int keyCode)
{
    return juce::KeyPress (keyCode, juce::ModifierKeys (modifiers), 0);
}
