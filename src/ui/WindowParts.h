#pragma once

#include "GongComponent.h"
#include "JobController.h"
#include "PhoneListPanel.h"
#include "PortSelector.h"
#include "Settings.h"
#include "StatusBar.h"
#include "WindowCollaborators.h"

#include <functional>

namespace vx40::ui
{

/**
    The window content's parts that its job builders work through, lent by
    the content (MainContentComponent), which owns them all and the builders
    too (WindowJobs, WindowUnitJobs).
*/
struct WindowParts
{
    juce::Component& content;   // questions centre on it, and its lifetime guards late callbacks
    ConfiguratorSettings& settings;
    PortSelector& portSelector;
    PhoneListPanel& phoneList;
    GongComponent& gongPanel;
    GongComponent& gongRPanel;
    StatusBar& statusBar;
    JobController& jobRunner;
    const WindowCollaborators& collaborators;

    /** True from the start of a device job (or of the unit dialog's units) until its outcome shows. */
    std::function<bool()> isTransferRunning;

    /** A job of the window's, on the port chosen now, for `deviceFile` (empty: none). */
    DeviceJob newJob (jobs::JobKind kind, const juce::String& deviceFile) const
    {
        DeviceJob job;
        job.kind = kind;
        job.port = portSelector.selectedPortInfo();
        job.deviceFile = deviceFile;
        return job;
    }
};

} // namespace vx40::ui
