/*
 * Asks for a network port's URL and hands it to a callback that adds the port or says what is
 * wrong. show() puts the dialog in a window that owns it. Add and Return both end in addTyped(),
 * which closes the window when the callback gives back an empty text and otherwise shows the
 * problem and leaves the field as typed. Cancel and Escape go straight to close(), without calling
 * the callback.
 */
#include "NetworkPortDialog.h"

#include "Colours.h"
#include "Questions.h"

#include <serial/TextConversion.h>

namespace vx40::ui
{

namespace
{
    constexpr int dialogWidth = 500;
    constexpr int dialogHeight = 176;

    const juce::Colour problemText { 0xFFFF8A80 };   // light red on the dark background
}

NetworkPortDialog::NetworkPortDialog (std::function<std::string (const std::wstring&)> addPort)
    : add (std::move (addPort))
{
    urlEditor.setText ("rfc2217://", false);
    urlEditor.setTitle ("Port URL");
    urlEditor.setDescription ("The network port: rfc2217://HOST:PORT or socket://HOST:PORT");
    urlEditor.onReturnKey = [this] { addTyped(); };
    // The focused field consumes Escape by default, so the window's own Escape handling would not
    // see it.
    urlEditor.onEscapeKey = [this] { close(); };
    urlLabel.attachToComponent (&urlEditor, true);

    hintLabel.setText ("rfc2217://HOST:PORT: a server that sets up the line (ser2net's telnet(rfc2217))\n"
                       "socket://HOST:PORT: the line's bytes over plain TCP\n"
                       "An IPv6 address goes in brackets: rfc2217://[::1]:2000",
                       juce::dontSendNotification);
    hintLabel.setFont (juce::Font (13.0f));
    hintLabel.setJustificationType (juce::Justification::topLeft);

    problemLabel.setColour (juce::Label::textColourId, problemText);
    problemLabel.setJustificationType (juce::Justification::topLeft);
    problemLabel.setMinimumHorizontalScale (1.0f);   // wraps onto its second line rather than squeezing

    addButton.onClick = [this] { addTyped(); };
    cancelButton.onClick = [this] { close(); };

    for (auto* child : std::initializer_list<juce::Component*> { &urlLabel, &urlEditor, &hintLabel, &problemLabel,
                                                                 &addButton, &cancelButton })
        addAndMakeVisible (child);

    // Calls resized(), so it comes after the children are set up.
    setSize (dialogWidth, dialogHeight);
}

juce::Component::SafePointer<juce::DialogWindow> NetworkPortDialog::show (juce::Component& around,
                                                                           std::function<std::string (const std::wstring&)> addPort)
{
    auto* dialog = new NetworkPortDialog (std::move (addPort));

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (dialog);
    options.dialogTitle = "Add Network Port";
    options.dialogBackgroundColour = colours::background;
    options.componentToCentreAround = questionsCentreOn (around);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;

    juce::Component::SafePointer<juce::DialogWindow> window = options.launchAsync();
    // Focus can only be taken once the launch has put the field on screen. The caret then goes
    // behind the prefix, ready for the host.
    dialog->urlEditor.grabKeyboardFocus();
    dialog->urlEditor.moveCaretToEnd();
    return window;
}

void NetworkPortDialog::resized()
{
    // Of the 176 pixels of height, 152 remain inside the margins; the rows take 26 + 6 + 36 + 52 +
    // 26 = 146, leaving 6 spare.
    auto area = getLocalBounds().reduced (12);

    auto row = area.removeFromTop (26);
    row.removeFromLeft (80);   // the label, attached on the left
    urlEditor.setBounds (row);

    area.removeFromTop (6);
    problemLabel.setBounds (area.removeFromTop (36));   // two lines: the URL and what is wrong with it
    hintLabel.setBounds (area.removeFromTop (52));

    auto buttons = area.removeFromBottom (26);
    cancelButton.setBounds (buttons.removeFromRight (90));
    buttons.removeFromRight (8);
    addButton.setBounds (buttons.removeFromRight (90));
}

void NetworkPortDialog::addTyped()
{
    const auto typed = urlEditor.getText().trim();
    // Spaces around a pasted URL are dropped before it is handed over.
    const auto problem = add (serial::text::utf8ToWide (typed.toStdString()));

    if (! problem.empty())
    {
        problemLabel.setText (juce::String::fromUTF8 (problem.c_str()), juce::dontSendNotification);
        urlEditor.grabKeyboardFocus();
        return;
    }

    close();
}

void NetworkPortDialog::close()
{
    // Ending the modal state deletes the window and this dialog later, from the message loop, so
    // the key or button handler that called this can still return.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (0);
}

} // namespace vx40::ui
