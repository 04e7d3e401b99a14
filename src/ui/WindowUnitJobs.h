#pragma once

#include "UnitApplyDialog.h"
#include "WindowParts.h"

#include <functional>
#include <map>
#include <string>

namespace vx40::ui
{

/**
    What the window's unit commands start: "Save unit..." (the chosen port's
    unit read into a bundle file, a job of the window's JobController), "Apply
    unit..." (the bundle checked, then the unit dialog set up over the
    window, which runs its units itself) and "Save as unit bundle..." (the
    window's own files made into a bundle). It remembers, for this session,
    the model each port's unit said, to offer it when the window's files are
    saved as a bundle.
*/
class WindowUnitJobs : private WindowParts
{
public:
    explicit WindowUnitJobs (const WindowParts& parts) : WindowParts (parts) {}

    void saveUnit();
    void applyUnit();
    void saveWindowAsUnit();

    /** True while the unit dialog's units run: no job of the window's may start. */
    bool unitsRunning() const noexcept   { return applyingUnits; }

    /** Called when the unit dialog's units start or stop running (after unitsRunning() says so). */
    std::function<void (bool running)> onUnitsApplying;

    /** The unit dialog while it shows, else null; and its window. */
    UnitApplyDialog* unitApplyDialog() const;
    juce::DialogWindow* unitApplyDialogWindow() const;

private:
    void unitsApplying (bool running);

    std::map<std::wstring, std::string> identifiedModels;   // port identity -> the model its unit said, this session
    juce::Component::SafePointer<juce::DialogWindow> unitApplyWindow;
    bool applyingUnits = false;   // the unit dialog's units run: no job of the window's may start

    JUCE_DECLARE_NON_COPYABLE (WindowUnitJobs)
};

} // namespace vx40::ui
