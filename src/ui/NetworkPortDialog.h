#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>

namespace vx40::ui
{

/**
    The dialog that adds a network port to the port list: the URL typed in
    ("rfc2217://rack-3:2000", "socket://[::1]:2001"), checked when Add is
    pressed. A URL that cannot be used keeps the dialog open and says why
    under the field, so the operator can mend what was typed.
*/
class NetworkPortDialog : public juce::Component
{
public:
    /** `add` takes the URL typed; it gives back what is wrong with it, or an
        empty text when the port was added (the dialog then closes). */
    explicit NetworkPortDialog (std::function<std::string (const std::wstring& url)> add);

    /** Shows the dialog beside `around`; nothing is added when it is cancelled. */
    static juce::Component::SafePointer<juce::DialogWindow> show (juce::Component& around,
                                                                   std::function<std::string (const std::wstring&)> add);

    void resized() override;

private:
    void addTyped();
    void close();

    std::function<std::string (const std::wstring&)> add;

    juce::Label urlLabel { {}, "Port URL:" };
    juce::TextEditor urlEditor;
    juce::Label hintLabel;
    juce::Label problemLabel;
    juce::TextButton addButton { "Add" };
    juce::TextButton cancelButton { "Cancel" };

    friend struct NetworkPortDialogProbe;
};

} // namespace vx40::ui
