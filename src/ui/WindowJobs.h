#pragma once

#include "DeviceGongAccess.h"
#include "WindowParts.h"

#include <jobs/DeviceRuns.h>

#include <functional>

namespace vx40::ui
{

/**
    What the window's list and gong controls start: it builds each device job
    (read and write of the phone-number list, the gong writes, the gong save,
    the previews' reads and saves) from what the controls show and hands it to
    the window's JobController, which runs it on its worker, one at a time.
    What a job does with its outcome (the editor's new text, a remembered gong
    file) is set here too; the controls' state around a job is the content's.
*/
class WindowJobs : private WindowParts
{
public:
    explicit WindowJobs (const WindowParts& parts) : WindowParts (parts) {}

    void readPhoneNumbers();
    void writePhoneNumbers();
    void writeGong (const juce::String& localPath, jobs::GongSlot slot);

    /** Asks where the device's first gong goes, then reads it there. */
    void saveGong();

    /** How a gong panel's preview reads and saves the device's gong through this window's jobs. */
    DeviceGongAccess deviceGongAccess (jobs::GongSlot slot);

private:
    juce::File chooseGongSaveFile (jobs::GongSlot slot);
    bool readGongForPreview (jobs::GongSlot slot, std::function<void (const jobs::JobResult&)> whenDone);
    juce::String saveGongBytes (jobs::GongSlot slot, const std::string& bytes);

    serial::PortInfo previewReadPort[2];   // the port each gong's preview last read the device's gong on

    JUCE_DECLARE_NON_COPYABLE (WindowJobs)
};

} // namespace vx40::ui
