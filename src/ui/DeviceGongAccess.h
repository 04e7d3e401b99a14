#pragma once

#include <jobs/DeviceJobs.h>

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

namespace vx40::ui
{

/**
    What a gong preview may do with the device's gong, given by the window,
    which runs the device jobs. All three are called on the message thread;
    when `read` is empty the preview offers no device gong.
*/
struct DeviceGongAccess
{
    /** The device file, "gong.mp3" or "gongR.mp3". */
    juce::String deviceFile;

    /** Starts reading the device's gong into memory, as a job of the window's
        with its progress and Cancel; false (and nothing starts) when another
        job runs. `whenDone` gets the job's result on the message thread. */
    std::function<bool (std::function<void (const jobs::JobResult&)> whenDone)> read;

    /** Stops that read (a read loses nothing on the device). */
    std::function<void()> stopReading;

    /** "Save...": asks where, writes `bytes` there, records it in the job log;
        returns the status to show ("Gong file saved to /home/t/gong-copy.mp3",
        "Gong file not saved" or the failure). */
    std::function<juce::String (const std::string& bytes)> save;
};

} // namespace vx40::ui
