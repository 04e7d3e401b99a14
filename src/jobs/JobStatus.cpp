#include "JobStatus.h"

#include <initializer_list>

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
            case JobStep::saveReport:   return "Report written to ";
            case JobStep::saveUnit:     return "Unit saved to ";
            case JobStep::identifyUnit: return "Unit identified";
            case JobStep::applyUnit:    return "Unit applied: ";
            case JobStep::checkUnit:    return "Unit holds the bundle: ";
            case JobStep::readUnit:     return "Unit read: ";
            case JobStep::readListFile:
            case JobStep::readGongFile:
            case JobStep::makeUnit:     return "Unit bundle saved to ";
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
            case JobStep::saveReport:
            case JobStep::identifyUnit:
            case JobStep::saveUnit:
            case JobStep::makeUnit: break;
            case JobStep::applyUnit: return "Cancelled: unit not applied whole";
            case JobStep::checkUnit: return "Cancelled: unit not checked whole";
            case JobStep::readUnit:  return "Cancelled: unit not read";
        }

        return "Cancelled";
    }

    /** The job's own start of a failure's text, after the mark "ERROR: ". */
    const char* failedText (JobStep step, Stage stage)
    {
        const auto opening = stage == Stage::opening;

        switch (step)
        {
            case JobStep::readList:     return opening ? "couldn't open file" : "couldn't read file";
            case JobStep::writeList:    return opening ? "couldn't parse handle" : "couldn't write file";
            case JobStep::checkList:    return "couldn't read the list back to check it";
            case JobStep::writeGong:    return opening ? "couldn't open gong file" : "couldn't write gong file";
            case JobStep::checkGong:    return "couldn't read the gong back to check it";
            case JobStep::readGong:     return opening ? "couldn't open gong file" : "couldn't read gong file";
            case JobStep::readListFile: return "couldn't read phone list file";
            case JobStep::readGongFile: return "couldn't read gong file";
            case JobStep::saveListFile: return "couldn't save phone list file";
            case JobStep::saveGongFile: return "couldn't save gong file";
            case JobStep::readBundleFile: return "couldn't read unit bundle";
            case JobStep::saveBundleFile: return "couldn't save unit bundle";
            case JobStep::saveReport:   return "couldn't write the report";
            case JobStep::identifyUnit: return "couldn't identify the unit";
            case JobStep::applyUnit:    return "couldn't apply the unit";
            case JobStep::checkUnit:    return "couldn't check the unit";
            case JobStep::readUnit:     return "couldn't read the unit";
            case JobStep::saveUnit:     return "couldn't save the unit";
            case JobStep::makeUnit:     return "couldn't make the unit bundle";
        }

        return "failed";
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

// A name the device cannot take reads the same in every job, and the tests
// and the window's checks know its whole text (invalidDeviceFileNameStatus).
#define VX40_INVALID_FILE_NAME_WORDS "invalid file name (it must not be empty or hold control characters or ',')"

namespace
{
    /** "a, b" for the files that came to `fate`; empty when none did. */
    std::string filesOf (const std::vector<FileAndFate>& files, FileFate fate)
    {
        std::string names;
        for (const auto& file : files)
            if (file.fate == fate)
                names += (names.empty() ? "" : ", ") + file.deviceFile;
        return names;
    }

    /** "a, b written and checked; c unchanged; d left as it is": the files of
        each of `fates` that has any, in that order, with the fate's words. */
    std::string fatesClause (const std::vector<FileAndFate>& files, std::initializer_list<FileFate> fates)
    {
        std::string text;

        for (const auto fate : fates)
        {
            const auto names = filesOf (files, fate);

            if (! names.empty())
                text += (text.empty() ? "" : "; ") + names + " " + fileFateWords (fate);
        }

        return text;
    }

    /** "; gongR.mp3 absent" for the device files the job left as they are (`words`), or nothing. */
    std::string leftAsIsClause (const std::vector<FileAndFate>& files, const char* words)
    {
        const auto left = filesOf (files, FileFate::leftAsIs);
        return left.empty() ? std::string() : "; " + left + words;
    }

    /** What a unit job that ended well did with each file. */
    std::string unitFilesText (JobStep step, const StatusDetails& d)
    {
        const auto& files = d.files;

        if (step == JobStep::applyUnit && d.dryRun)
        {
            const auto names = filesOf (files, FileFate::wouldWrite);
            return (names.empty() ? std::string ("nothing") : names) + leftAsIsClause (files, " left as it is");
        }

        if (step == JobStep::applyUnit)
        {
            const auto said = fatesClause (files, { FileFate::checked, FileFate::written, FileFate::unchanged, FileFate::leftAsIs });
            const auto nothingWritten = filesOf (files, FileFate::checked).empty() && filesOf (files, FileFate::written).empty();
            return nothingWritten ? "nothing written" + (said.empty() ? std::string() : "; " + said) : said;
        }

        if (step == JobStep::checkUnit)
            return fatesClause (files, { FileFate::holdsOther, FileFate::missing, FileFate::same })
                 + leftAsIsClause (files, " not in the bundle");

        // A unit read into a bundle: the files it lacks go under "absent".
        return filesOf (files, FileFate::read) + " read" + leftAsIsClause (files, " absent");
    }

    bool isUnitJob (JobStep step)
    {
        return step == JobStep::applyUnit || step == JobStep::checkUnit || step == JobStep::readUnit
            || step == JobStep::saveUnit || step == JobStep::makeUnit;
    }

    /** A unit job's own status, where it did not end in one of its steps (unitStepText). */
    std::string unitJobText (JobStep step, Cause cause, const StatusDetails& d)
    {
        if (step == JobStep::applyUnit && (cause == Cause::modelMismatch || cause == Cause::modelUnknown))
        {
            // Without how to apply it anyway: that is a control of the front end that shows it.
            if (! d.unitModel.has_value())
                return "Unit left untouched: it does not say its model, the bundle's is " + d.bundleModel.value_or ("unknown");

            if (! d.bundleModel.has_value())
                return "Unit left untouched: its model is " + *d.unitModel + ", the bundle does not name the model it is for";

            return "Unit left untouched: its model is " + *d.unitModel + ", the bundle's is " + *d.bundleModel;
        }

        if (cause == Cause::cancelled)
            return std::string (cancelledText (step)) + ": stopped before " + d.deviceFile;

        if (cause == Cause::none)
        {
            if (step == JobStep::applyUnit && d.dryRun)
                return "Dry run: would write " + unitFilesText (step, d);

            if (step == JobStep::makeUnit)
                return succeededText (step) + d.localPath + " (made from files, for " + d.bundleModel.value_or ("") + ")";

            return succeededText (step) + (step == JobStep::saveUnit ? d.localPath : unitFilesText (step, d));
        }

        if (step == JobStep::checkUnit && cause == Cause::otherBytes)
            return "Unit differs from the bundle: " + unitFilesText (step, d);

        if (step == JobStep::makeUnit)
            return "ERROR: " + joined (failedText (step, d.stage), makeProblemWords (d.makeProblem, d));

        // The bundle's writer says what went wrong.
        return "ERROR: " + joined (failedText (step, d.stage), d.systemReason);
    }

    /** What a failure's status says after its mark "ERROR: ": the step's own
        start, then the cause and the details. */
    std::string failureWords (JobStep step, Cause cause, const StatusDetails& d)
    {
        const auto list = isListStep (step);

        if (cause == Cause::invalidFileName)    return VX40_INVALID_FILE_NAME_WORDS;

        // Causes whose text is the same at every stage of a step.
        if (cause == Cause::badAnswer)          return "invalid answer from device (number out of range)";
        if (cause == Cause::outOfMemory)        return "not enough memory for the transfer";
        if (cause == Cause::deviceFileTooLarge) return "the device announced a file larger than 64 MiB";
        if (cause == Cause::deviceEmpty)        return "gong file is empty";

        if (step == JobStep::identifyUnit)
        {
            const auto start = std::string (failedText (step, d.stage)) + ": ";

            if (cause == Cause::cut)           return start + "the connection was lost";
            if (cause == Cause::answerTooLong) return start + answerTooLongWords;
            if (cause == Cause::tooSlow)       return start + "the answers came too slowly (far below the line's rate)";

            // The words every other job uses for silence: the technician should look at the port.
            return start + silence (d);
        }

        if (cause == Cause::otherBytes)
            return list ? "the device holds a different list than was written"
                        : "the device holds a different gong than was written";

        if (cause == Cause::tooLarge)
            return joined (list ? "phone list file is larger than 64 MiB" : "gong file is larger than 64 MiB", d.localPath);

        // How to write it anyway is the front end's to say, by its own control.
        if (cause == Cause::localEmpty && list)
            return "the list is empty: writing it would remove every number on the device";

        // A gong of no bytes is no MP3, and the check says so.
        if (cause == Cause::notMp3 || cause == Cause::localEmpty)
            return "gong file " + d.localPath + " does not look like an MP3 file (" + d.mp3Problem + ")";

        // A bundle's writer says itself what went wrong.
        if (step == JobStep::saveBundleFile && ! d.problem.empty())
            return joined (failedText (step, d.stage), d.problem);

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
}

const char* fileFateWords (FileFate fate)
{
    switch (fate)
    {
        case FileFate::written:     return "written";
        case FileFate::checked:     return "written and checked";
        case FileFate::notReached:  return "not reached";
        case FileFate::incomplete:  return "incomplete";
        case FileFate::differs:     return "written, but the unit holds other bytes";
        case FileFate::wouldWrite:  return "would be written";
        case FileFate::leftAsIs:    return "left as it is";
        case FileFate::read:        return "read";
        case FileFate::same:        return "the same";
        case FileFate::holdsOther:  return "differs";
        case FileFate::missing:     return "missing on the unit";
        case FileFate::unchanged:   return "unchanged";
    }

    return fileFateName (fate);
}

const char* const invalidDeviceFileNameStatus = "ERROR: " VX40_INVALID_FILE_NAME_WORDS;

std::string statusText (JobStep step, Cause cause, const StatusDetails& d)
{
    if (isUnitJob (step))
        return unitJobText (step, cause, d);

    // A save the window made says where the file went: its dialog has gone.
    if (cause == Cause::none && step == JobStep::saveGongFile && ! d.localPath.empty())
        return std::string (succeededText (step)) + " to " + d.localPath;

    if (cause == Cause::none && step == JobStep::saveReport)
        return succeededText (step) + d.localPath;

    // The report's writer names the report and what went wrong.
    if (step == JobStep::saveReport)
        return "ERROR: " + (d.problem.empty() ? std::string (failedText (step, d.stage)) : d.problem);

    if (cause == Cause::none)      return succeededText (step);
    if (cause == Cause::cancelled) return cancelledText (step);

    // A port that would not open: the port layer's text, whole.
    if (d.stage == Stage::openingPort && cause != Cause::invalidFileName)
        return d.portText;

    return "ERROR: " + failureWords (step, cause, d);
}

std::string unitStepText (JobStep unitJob, const std::string& deviceFile, const StatusMade& failedStep)
{
    const auto& [step, cause, details] = failedStep;
    const auto at = deviceFile.empty() ? std::string() : deviceFile + ": ";

    // A step that was stopped says so in its own words, after the unit's.
    if (cause == Cause::cancelled)
        return std::string (cancelledText (unitJob)) + ": " + at + statusText (step, cause, details);

    // The port layer's text is whole in itself, whatever job it ends.
    if (details.stage == Stage::openingPort && cause != Cause::invalidFileName)
        return statusText (step, cause, details);

    return "ERROR: " + std::string (failedText (unitJob, details.stage)) + ": " + at + failureWords (step, cause, details);
}

std::string makeProblemWords (MakeProblem problem, const StatusDetails& d)
{
    switch (problem)
    {
        case MakeProblem::modelEmpty:        return "the model is empty";
        case MakeProblem::modelNotText:      return "the model holds control characters or is not UTF-8 text";
        case MakeProblem::noFile:            return "no file given: a list, a gong or a second gong";
        case MakeProblem::listNotText:       return d.deviceFile + " is not a phone list (not UTF-8 text, or it holds a NUL byte)";
        case MakeProblem::listWithoutNumber: return d.deviceFile + " holds no number";
        case MakeProblem::gongNotMp3:        return d.deviceFile + " does not look like an MP3 file (" + d.mp3Problem + ")";
        case MakeProblem::none:              break;
    }

    return {};
}

std::string bundleRefusedWords (const std::string& why, const std::string& bundleName)
{
    return bundleName + " cannot be applied: " + why;
}

std::string bundleRefusedText (const std::string& why, const std::string& bundleName)
{
    return "ERROR: " + (bundleName.empty() ? why : bundleRefusedWords (why, bundleName));
}

bool refusedForItsContent (Cause cause)
{
    return cause == Cause::localEmpty || cause == Cause::notMp3;
}

std::string stoppedBeforeRetryText (const std::string& lastTryStatus)
{
    return "Cancelled: while waiting to try the unit again after: " + lastTryStatus;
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
