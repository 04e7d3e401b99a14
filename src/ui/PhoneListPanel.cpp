#include "PhoneListPanel.h"

#include "Questions.h"

#include <jobs/PhoneListText.h>

#include <string>

namespace vx40::ui
{

PhoneListPanel::PhoneListPanel()
{
    readButton.setButtonText ("Read");
    writeButton.setButtonText ("Write");
    readButton.setTooltip ("Read file from device");
    writeButton.setTooltip ("Write file to device");

    readButton.onClick = [this]
    {
        if (onRead != nullptr)
            onRead();
    };
    writeButton.onClick = [this] { confirmWrite(); };

    fileNameEditor.setText ("phone_numbers.txt", true);
    fileNameLabel.setText ("File name:", juce::dontSendNotification);
    fileNameLabel.setColour (juce::Label::textColourId, juce::Colours::lightgrey);

    // Its left end lies over the logo's right end: the text stands at the
    // right, next to the field it names, clear of the logo.
    fileNameLabel.setJustificationType (juce::Justification::centredRight);

    editor.setMultiLine (true, false);
    editor.setReturnKeyStartsNewLine (true);
    editor.setTextToShowWhenEmpty ("Type in phone numbers. Each on a separate line. Use # for comments.",
                                   juce::Colours::grey);

    // Escape reaches the window from the fields too: it stops a running job.
    editor.setEscapeAndReturnKeysConsumed (false);
    fileNameEditor.setEscapeAndReturnKeysConsumed (false);

    // What a screen reader announces; the field without a visible label needs it most.
    readButton.setTitle ("Read");
    readButton.setDescription ("Read file from device");
    writeButton.setTitle ("Write");
    writeButton.setDescription ("Write file to device");
    fileNameEditor.setTitle ("Device file name");
    editor.setTitle ("Phone numbers");
    editor.setDescription ("One phone number per line; lines starting with # are comments");

    addAndMakeVisible (readButton);
    addAndMakeVisible (writeButton);
    addAndMakeVisible (editor);
    addChildComponent (fileNameEditor);
    addChildComponent (fileNameLabel);

    // A click between the controls reaches the window underneath (which then
    // takes the keyboard focus), as if the controls lay on it directly.
    setInterceptsMouseClicks (false, true);
}

juce::String PhoneListPanel::getDeviceFileName() const
{
    return fileNameEditor.getText();
}

juce::String PhoneListPanel::getText() const
{
    return editor.getText();
}

void PhoneListPanel::setText (const juce::String& list)
{
    editor.replaceAllAsOneEdit (list);
    listOnDevice = editor.getText();
}

void PhoneListPanel::setWritten (const juce::String& list)
{
    listOnDevice = list;
}

bool PhoneListPanel::hasUnwrittenEdits() const
{
    return editor.getText() != listOnDevice;
}

void PhoneListPanel::ListEditor::replaceAllAsOneEdit (const juce::String& text)
{
    // A transaction of its own on both sides: typing just before or after is
    // not undone with it. insertTextAtCaret() works on a read-only editor as
    // well, so the read-only state during a job is left as the job set it.
    newTransaction();
    setHighlightedRegion ({ 0, getTotalNumChars() });
    insertTextAtCaret (text);
    newTransaction();

    // The list is shown from its first line, as a freshly set text is, not
    // scrolled to where the insertion left the caret.
    setCaretPosition (0);
}

void PhoneListPanel::setFileNameShown (bool shown)
{
    fileNameEditor.setVisible (shown);
    fileNameLabel.setVisible (shown);
}

bool PhoneListPanel::isFileNameShown() const
{
    return fileNameEditor.isVisible();
}

void PhoneListPanel::setJobRunning (bool running, bool listJob)
{
    for (auto* control : { static_cast<juce::Component*> (&readButton), static_cast<juce::Component*> (&writeButton),
                           static_cast<juce::Component*> (&fileNameEditor) })
        control->setEnabled (! running);

    // A gong job leaves the editor alone.
    if (listJob)
        editor.setReadOnly (running);
}

void PhoneListPanel::resized()
{
    constexpr int rowHeight = 24, gap = 8, buttonWidth = 80;

    auto area = getLocalBounds();

    // Read and Write at the left of the top row, the file name at its right end.
    auto row = area.removeFromTop (rowHeight);
    readButton.setBounds (row.removeFromLeft (buttonWidth));
    row.removeFromLeft (gap);
    writeButton.setBounds (row.removeFromLeft (buttonWidth));
    fileNameEditor.setBounds (row.removeFromRight (200));
    fileNameLabel.setBounds (row.removeFromRight (80));

    area.removeFromTop (gap);
    editor.setBounds (area);
}

void PhoneListPanel::requestWrite()
{
    if (writeButton.isEnabled())
        confirmWrite();
}

void PhoneListPanel::confirmWrite()
{
    if (jobs::isEmptyPhoneList (editor.getText().toStdString()))
    {
        confirmEmptyWrite();
        return;
    }

    juce::Component::SafePointer<PhoneListPanel> self (this);
    Question question;
    question.title = "Confirm Overwrite";
    question.message = "Are you sure you want to overwrite device configuration?";

    ask (*this, question, [self] (int result)
    {
        if (result == 1 && self != nullptr && self->onWrite != nullptr)
            self->onWrite();
    });
}

void PhoneListPanel::confirmEmptyWrite()
{
    // The usual question would let an empty editor (a list never read, or
    // one cleared by mistake) wipe every number on the device with Return.
    const auto device = describeDevice != nullptr ? describeDevice() : juce::String ("the VX40");

    juce::Component::SafePointer<PhoneListPanel> self (this);
    Question question;
    question.title = "Confirm Overwrite";
    question.message = "The list is empty. Write an empty list to " + device + ", removing every number on it?";
    question.icon = juce::MessageBoxIconType::WarningIcon;
    question.returnAnswersNo = true;

    ask (*this, question, [self] (int result)
    {
        if (result == 1 && self != nullptr && self->onWrite != nullptr)
            self->onWrite();
    });
}

} // namespace vx40::ui
