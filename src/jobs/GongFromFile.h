#pragma once

// A gong written from a local file, as the window, vx40ctl and the tests write
// one: the file is read (and, asked to, checked as MP3) once, at the start,
// and the bytes read are the bytes written. A file that cannot be read, or is
// refused, leaves the device's gong as it is.

#include <jobs/DeviceJobs.h>

#include <string>

namespace vx40::jobs
{

/** Whether a gong file is checked as MP3 before it is written. */
enum class GongFileCheck
{
    none,   // written as it is (the window has asked already; vx40ctl --force)
    mp3     // refused unless it decodes: "ERROR: gong file ... does not look like an MP3 file (...)"
};

/** Reads the gong file at `utf8Path` (absolute) for writing: on success
    `data` holds its bytes. Its failures are loadLocalFile's; checked, a file
    that does not decode is refused (Outcome::invalidInput, Cause::notMp3, or
    Cause::localEmpty for a file of no bytes). How to write it anyway is the
    front end's to add (refusedForItsContent). */
JobResult loadGongFile (const std::string& utf8Path, GongFileCheck fileCheck);

/** loadGongFile, then writeGong with its bytes. */
JobResult writeGongFromFile (const std::wstring& portName, GongSlot slot, const std::string& utf8Path,
                             const JobMonitor& monitor = {}, GongCheck check = GongCheck::none,
                             GongFileCheck fileCheck = GongFileCheck::none);
JobResult writeGongFromFile (protocol::DeviceFileClient& device, GongSlot slot, const std::string& utf8Path,
                             const JobMonitor& monitor = {}, GongCheck check = GongCheck::none,
                             GongFileCheck fileCheck = GongFileCheck::none);

} // namespace vx40::jobs
