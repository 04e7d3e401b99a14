#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vx40::ui
{

/**
    The first step of saving the window's files as a unit bundle: which model
    the bundle is for, since no unit is there to say it. A combo box that
    takes typing, offering the models given (VX40, and the model of the
    chosen port's unit when it was identified), and Next / Cancel. A model
    the bundle cannot be for (empty, control characters) is said under the
    box and Next waits for another. The desktop's own save dialog, which
    follows, takes no field of ours.
*/
class BundleModelDialog : public juce::Component
{
public:
    /** `chosen` gets the model, or an empty String when cancelled. */
    BundleModelDialog (const juce::StringArray& models, std::function<void (const juce::String&)> chosen);

    /** Closed otherwise (the window's close button): cancelled. */
    ~BundleModelDialog() override;

    /** Shows the dialog over the window `around` is in (modal, not waiting). */
    static void show (juce::Component& around, const juce::StringArray& models,
                      std::function<void (const juce::String&)> chosen);

    void resized() override;

private:
    void finish (const juce::String& model);

    juce::Label prompt;
    juce::ComboBox model;
    juce::Label problem;
    juce::TextButton nextButton { "Next..." };
    juce::TextButton cancelButton { "Cancel" };
    std::function<void (const juce::String&)> chosen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BundleModelDialog)
};

} // namespace vx40::ui
