#include "JobStatus.h"

#include <protocol/DeviceFileName.h>

namespace vx40::jobs
{

namespace
{
    bool isListStep (JobStep step)
    {
        return step == JobStep::readList || step == JobStep::writeList || step == JobStep::checkList
            || step == JobStep::readListFile || step == JobStep::saveListFile;
    }

    bool isLocalStep (JobStep step)
    {
        return step == JobStep::readListFile || step == JobStep::readGongFile || step == JobStep::saveListFile
            || step == JobStep::saveGongFile || step == JobStep::readBundleFile || step == JobStep::saveBundleFile;
    }

    const char* succeededText (JobStep step)
    {
        switch (step)
        {
            case JobStep::readList:     return "Ready";
            case JobStep::writeList:
            case JobStep::checkList:    return "File written";
            case JobStep::writeGong:    return "Gong file written";
            case JobStep::checkGong:    return "Gong file written and checked";
            case JobStep::readGong:     return "Gong file read";
            case JobStep::saveListFile: return "Phone list file saved";
            case JobStep::saveGongFile: return "Gong file saved";
            case JobStep::saveBundleFile: return "Unit bundle saved";
            case JobStep::saveUnit:     return "Unit saved to ";
            case JobStep::readListFile:
            case JobStep::readGongFile:
            case JobStep::readBundleFile: break;   // a file read is the start of a job, which says how it ended
        }

        return "";
    }

    const char* cancelledText (JobStep step)
    {
        switch (step)
        {
            case JobStep::readList:  return "Cancelled: phone list not read";
            case JobStep::writeList: return "Cancelled: phone list incomplete on the device";
            case JobStep::writeGong: return "Cancelled: gong file incomplete on the device";
            case JobStep::checkGong: return "Cancelled: gong file written, not checked";
            case JobStep::readGong:  return "Cancelled: gong file not read";
            case JobStep::checkList:   // short, and not stopped by a cancel
            case JobStep::readListFile:
            case JobStep::readGongFile:
            case JobStep::saveListFile:
            case JobStep::saveGongFile:
            case JobStep::readBundleFile:
            case JobStep::saveBundleFile:
            case JobStep::saveUnit: break;
        }

        return "Cancelled";
    }

    /** The job's own start of a failure's text. */
    const char* failedText (JobStep step, Stage stage)
    {
        const auto opening = stage == Stage::opening;

        switch (step)
        {
            case JobStep::readList:     return opening ? "ERROR: couldn't open file" : "ERROR: couldn't read file";
            case JobStep::writeList:    return opening ? "ERROR: couldn't parse handle" : "ERROR: couldn't write file";
            case JobStep::checkList:    return "ERROR: couldn't read the list back to check it";
            case JobStep::writeGong:    return opening ? "ERROR: couldn't open gong file" : "ERROR: couldn't write gong file";
            case JobStep::checkGong:    return "ERROR: couldn't read the gong back to check it";
            case JobStep::readGong:     return opening ? "ERROR: couldn't open gong file" : "ERROR: couldn't read gong file";
            case JobStep::readListFile: return "ERROR: couldn't read phone list file";
            case JobStep::readGongFile: return "ERROR: couldn't read gong file";
            case JobStep::saveListFile: return "ERROR: couldn't save phone list file";
            case JobStep::saveGongFile: return "ERROR: couldn't save gong file";
            case JobStep::readBundleFile: return "ERROR: couldn't read unit bundle";
            case JobStep::saveBundleFile: return "ERROR: couldn't save unit bundle";
            case JobStep::saveUnit:     return "ERROR: couldn't save the unit";
        }

        return "ERROR";
    }

    /** A system's words for an error, as the status line goes on: "permission denied". */
    std::string inParentheses (std::string reason)
    {
        if (reason.empty())
            return {};

        if (reason[0] >= 'A' && reason[0] <= 'Z' && (reason.size() < 2 || ! (reason[1] >= 'A' && reason[1] <= 'Z')))
            reason[0] = static_cast<char> (reason[0] - 'A' + 'a');

        return " (" + reason + ")";
    }

    /** Silence is not a missing file: the technician should look at the port, not for the file. */
    std::string silence (const StatusDetails& d)
    {
        return "no answer from the device on " + (d.portName.empty() ? std::string ("this port") : d.portName)
             + " (is it the VX40's port?)";
    }

    const char* const answerTooLongWords = "the device's answer was too long";
    const char* const tooSlowWords = "the data came too slowly (far below the line's rate)";

    /** Why the device gave no handle for its file. */
    std::string openFailure (Cause cause, const StatusDetails& d)
    {
        if (cause == Cause::noAnswer)
            return silence (d);

        if (cause == Cause::answerTooLong)
            return "the device's answer to the open of " + d.deviceFile + " was too long";

        if (cause == Cause::tooSlow)
            return "the device's answer to the open of " + d.deviceFile + " came too slowly";

        if (cause == Cause::refused)
            return "the device refused to open " + d.deviceFile + " (it answered ERROR)";

        if (cause == Cause::noHandle)
            return "the device answered the open of " + d.deviceFile + " without a handle";

        return "the device answered the open of " + d.deviceFile + " with handle " + std::to_string (d.handle)
             + ", which is no usable handle";
    }

    const char* cutWrite (Cause cause)
    {
        if (cause == Cause::cut)         return "the connection was lost";
        if (cause == Cause::noAnswer)    return "the device stopped answering";
        if (cause == Cause::refused)     return "the device refused the data";
        if (cause == Cause::noConnect)   return "the device did not take the data (no CONNECT)";
        if (cause == Cause::portStalled) return "the port stopped taking data";
        if (cause == Cause::answerTooLong) return answerTooLongWords;

        return "the write did not complete";
    }

    /** What is wrong with the local file, after the step's own text; empty
        when the step's text says all that is known. */
    std::string localFailure (Cause cause, const StatusDetails& d)
    {
        const auto& path = d.localPath;

        if (cause == Cause::noLocalPath)      return "no file was named";
        if (cause == Cause::localNotAbsolute) return path + " is not a full path";
        if (cause == Cause::localMissing)     return path + " does not exist";
        if (cause == Cause::localIsFolder)    return path + " is a folder";
        if (cause == Cause::localNotAFile)    return path + " is not a regular file";
        if (cause == Cause::localChanged)     return path + " changed while it was read";

        // Standard input has no name to give.
        if (cause == Cause::localUnreadable && ! path.empty())
            return path + (d.reaching ? " cannot be reached" : " cannot be read") + inParentheses (d.systemReason);

        if (cause == Cause::folderMissing)
            return d.folderExists ? d.folder + " is not a folder" : "the folder " + d.folder + " does not exist";

        if (cause == Cause::destinationUnwritable)
            return d.writingFile ? path + " could not be written"
                                 : "the folder " + d.folder + " does not take new files" + inParentheses (d.systemReason);

        return {};
    }

    std::string joined (const char* start, const std::string& rest)
    {
        return rest.empty() ? std::string (start) : std::string (start) + ": " + rest;
    }
}

std::string statusText (JobStep step, Cause cause, const StatusDetails& d)
{
    const auto list = isListStep (step);

    // The unit was read whole by then (its reading failures are the unit's
    // read's texts): the bundle was written, or the bundle's writer says why not.
    if (step == JobStep::saveUnit)
        return cause == Cause::none ? succeededText (step) + d.localPath : joined (failedText (step, d.stage), d.systemReason);

    // Causes whose text is the same at every stage of a step.
    if (cause == Cause::none)               return succeededText (step);
    if (cause == Cause::cancelled)          return cancelledText (step);
    if (cause == Cause::badAnswer)          return "ERROR: invalid answer from device (number out of range)";
    if (cause == Cause::outOfMemory)        return "ERROR: not enough memory for the transfer";
    if (cause == Cause::deviceFileTooLarge) return "ERROR: the device announced a file larger than 64 MiB";
    if (cause == Cause::invalidFileName)    return protocol::invalidDeviceFileNameStatus;
    if (cause == Cause::deviceEmpty)        return "ERROR: gong file is empty";

    if (cause == Cause::otherBytes)
        return list ? "ERROR: the device holds a different list than was written"
                    : "ERROR: the device holds a different gong than was written";

    if (cause == Cause::tooLarge)
        return joined (list ? "ERROR: phone list file is larger than 64 MiB" : "ERROR: gong file is larger than 64 MiB",
                       d.localPath);

    // How to write it anyway is the front end's to say, by its own control.
    if (cause == Cause::localEmpty && list)
        return "ERROR: the list is empty: writing it would remove every number on the device";

    // A gong of no bytes is no MP3, and the check says so.
    if (cause == Cause::notMp3 || cause == Cause::localEmpty)
        return "ERROR: gong file " + d.localPath + " does not look like an MP3 file (" + d.mp3Problem + ")";

    if (d.stage == Stage::openingPort)
        return d.portText;

    if (isLocalStep (step))
        return joined (failedText (step, d.stage), localFailure (cause, d));

    const auto start = failedText (step, d.stage);

    if (d.stage == Stage::opening)
        return joined (start, openFailure (cause, d));

    if (d.stage == Stage::writing)
        return std::string (start) + ": " + cutWrite (cause) + " at " + std::to_string (d.percent) + " %; "
             + d.deviceFile + " on the device is incomplete until it is written again whole";

    // A read that failed says no more than that: its texts are the ones
    // operators have always read. A device that floods or drips is new, and
    // says what it did.
    if (cause == Cause::answerTooLong) return joined (start, answerTooLongWords);
    if (cause == Cause::tooSlow)       return joined (start, tooSlowWords);

    return start;
}

bool refusedForItsContent (Cause cause)
{
    return cause == Cause::localEmpty || cause == Cause::notMp3;
}

std::string identifyFailedText (Cause cause, const StatusDetails& d)
{
    const std::string start = "ERROR: couldn't identify the unit: ";

    if (cause == Cause::cut)           return start + "the connection was lost";
    if (cause == Cause::answerTooLong) return start + answerTooLongWords;
    if (cause == Cause::tooSlow)       return start + "the answers came too slowly (far below the line's rate)";
    if (cause == Cause::outOfMemory)   return statusText (JobStep::readList, cause, d);

    // The words every other job uses for silence: the technician should look at the port.
    return start + silence (d);
}

Cause portCause (serial::OpenFailure failure)
{
    using serial::OpenFailure;

    switch (failure)
    {
        case OpenFailure::notFound:          return Cause::notFound;
        case OpenFailure::busy:              return Cause::busy;
        case OpenFailure::permissionDenied:  return Cause::permissionDenied;
        case OpenFailure::notSerialPort:     return Cause::notSerialPort;
        case OpenFailure::gone:              return Cause::gone;
        case OpenFailure::invalidPortName:   return Cause::invalidPortName;
        case OpenFailure::hostNotFound:      return Cause::hostNotFound;
        case OpenFailure::connectionRefused: return Cause::connectionRefused;
        case OpenFailure::connectTimeout:    return Cause::connectTimeout;
        case OpenFailure::notRfc2217:        return Cause::notRfc2217;
        case OpenFailure::settingsRefused:   return Cause::settingsRefused;
        case OpenFailure::telnetOnRawPort:   return Cause::telnetOnRawPort;
        case OpenFailure::tooManyOpenFiles:  return Cause::tooManyOpenFiles;
        case OpenFailure::answerTooLong:     return Cause::answerTooLong;
        case OpenFailure::other:             break;
    }

    return Cause::other;
}

} // namespace vx40::jobs
