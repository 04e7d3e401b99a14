/*
 * Asks which model a unit bundle is for and hands the answer to a callback at most once, with an
 * empty String standing for a cancel. Next passes the typed text through jobs::modelProblem first;
 * it and Cancel then both end in finish(), while a window closed in another way answers from the
 * destructor. `chosen` is the state they share: once it is empty, the answer has been given.
 */
#include "BundleModelDialog.h"

#include "Colours.h"
#include "Questions.h"

#include <jobs/UnitMake.h>

namespace vx40::ui
{

BundleModelDialog::BundleModelDialog (const juce::StringArray& models, std::function<void (const juce::String&)> chosenToUse)
    : chosen (std::move (chosenToUse))
{
    prompt.setText ("The units this bundle is for are of the model:", juce::dontSendNotification);

    model.setEditableText (true);
    model.setTitle ("Model");
    // Item ids start at 1 because ComboBox keeps 0 for "nothing selected".
    model.addItemList (models, 1);
    model.setText (models.isEmpty() ? juce::String() : models[0], juce::dontSendNotification);
    model.setTooltip ("As the unit says it (AT+GMM): Apply unit leaves units of another model untouched");

    problem.setColour (juce::Label::textColourId, juce::Colour (0xFFFF8A80));

    nextButton.onClick = [this]
    {
        const auto text = model.getText();

        if (const auto why = jobs::modelProblem (text.toStdString()))
        {
            // Returns without finish(), so `chosen` is kept and the operator can correct the text
            // and press Next again.
            problem.setText ("This model cannot be: " + juce::String::fromUTF8 (why->c_str()), juce::dontSendNotification);
            return;
        }

        finish (text);
    };
    cancelButton.onClick = [this] { finish ({}); };

    for (auto* child : std::initializer_list<juce::Component*> { &prompt, &model, &problem, &nextButton, &cancelButton })
        addAndMakeVisible (child);

    setSize (420, 150);
}

BundleModelDialog::~BundleModelDialog()
{
    if (auto answer = std::move (chosen); answer != nullptr)
        answer ({});
}

void BundleModelDialog::show (juce::Component& around, const juce::StringArray& models,
                              std::function<void (const juce::String&)> chosen)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Save as Unit Bundle";
    options.dialogBackgroundColour = colours::background;
    options.content.setOwned (new BundleModelDialog (models, std::move (chosen)));
    options.componentToCentreAround = questionsCentreOn (around);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.launchAsync();
}

void BundleModelDialog::finish (const juce::String& text)
{
    // Answered once: the window closes first, then the answer goes on.
    auto answer = std::move (chosen);
    // A moved-from std::function may still hold something; emptying it is what keeps the
    // destructor from answering a second time.
    chosen = nullptr;

    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (0);

    if (answer != nullptr)
        answer (text);
}

void BundleModelDialog::resized()
{
    auto area = getLocalBounds().reduced (12);
    prompt.setBounds (area.removeFromTop (24));
    area.removeFromTop (4);
    model.setBounds (area.removeFromTop (26));
    area.removeFromTop (4);
    problem.setBounds (area.removeFromTop (22));

    // Of the 126 pixels inside the margins the rows above take 80 and the buttons the bottom 26,
    // which leaves a gap of 20.
    auto buttons = area.removeFromBottom (26);
    cancelButton.setBounds (buttons.removeFromRight (90));
    buttons.removeFromRight (8);
    nextButton.setBounds (buttons.removeFromRight (90));
}

} // namespace vx40::ui
