#include "LocalFiles.h"

#include "JobStatus.h"

#include <protocol/TransferLimits.h>

#include <juce_core/juce_core.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <new>
#include <system_error>

namespace vx40::jobs
{

namespace fs = std::filesystem;

namespace
{
    /** The steps whose texts name a local file of `kind`. */
    struct LocalFileSteps
    {
        JobStep read;
        JobStep save;
    };

    LocalFileSteps stepsFor (LocalFileKind kind)
    {
        switch (kind)
        {
            case LocalFileKind::gong:       return { JobStep::readGongFile, JobStep::saveGongFile };
            case LocalFileKind::unitBundle: return { JobStep::readBundleFile, JobStep::saveBundleFile };
            case LocalFileKind::phoneList:  break;
        }

        return { JobStep::readListFile, JobStep::saveListFile };
    }

    /** A failure of `step` for what is wrong with the local file, said in
        JobResult::localProblem and as its cause. */
    JobResult failure (Outcome outcome, JobStep step, LocalProblem problem, StatusDetails details)
    {
        const auto cause = localFileCause (problem);
        JobResult failed { outcome, statusText (step, cause, details), {} };
        failed.localProblem = problem;
        failed.cause = cause;
        failed.made = { step, cause, details };
        return failed;
    }

    JobResult failure (Outcome outcome, JobStep step, LocalProblem problem, const std::string& path)
    {
        StatusDetails details;
        details.localPath = path;
        return failure (outcome, step, problem, details);
    }

    bool isPermissionError (int code)
    {
        return code == EACCES || code == EPERM;
    }

    /** A file that could not be opened or read (`reaching`: not even looked at),
        by the error the system gave (0: none known). */
    JobResult unreadable (JobStep step, const std::string& path, int code, bool reaching = false)
    {
        StatusDetails details;
        details.localPath = path;
        details.reaching = reaching;

        if (isPermissionError (code))
        {
            details.systemReason = "permission denied";
            return failure (Outcome::localFileFailed, step, LocalProblem::permissionDenied, details);
        }

        if (code != 0)
            details.systemReason = std::generic_category().message (code);

        return failure (Outcome::localFileFailed, step, LocalProblem::unreadable, details);
    }

    /** What a path names, for the texts of a file that is not a regular one:
        nothing when it is one, or names nothing yet and `forSaving`. */
    std::optional<JobResult> notARegularFile (JobStep step, const std::string& utf8Path, bool forSaving)
    {
        std::error_code error;
        const auto type = fs::status (fs::u8path (utf8Path), error).type();

        switch (type)
        {
            case fs::file_type::regular:
                return std::nullopt;

            case fs::file_type::not_found:
                if (forSaving)
                    return std::nullopt;
                return failure (Outcome::localFileFailed, step, LocalProblem::missing, utf8Path);

            case fs::file_type::directory:
                return failure (Outcome::localFileFailed, step, LocalProblem::folder, utf8Path);

            case fs::file_type::none:
            case fs::file_type::unknown:
                // Not even looked at: a folder on the way that may not be entered.
                return unreadable (step, utf8Path, error.value(), forSaving);

            case fs::file_type::block:
            case fs::file_type::character:
            case fs::file_type::fifo:
            case fs::file_type::socket:
            case fs::file_type::symlink:
            default:
                return failure (Outcome::localFileFailed, step, LocalProblem::notAFile, utf8Path);
        }
    }

    /** A path that names no file the jobs take: empty, or not from the root. */
    std::optional<JobResult> unusablePath (JobStep step, const std::string& utf8Path)
    {
        if (utf8Path.empty())
            return failure (Outcome::localFileFailed, step, LocalProblem::noPath, utf8Path);

        if (! juce::File::isAbsolutePath (utf8Path))
            return failure (Outcome::localFileFailed, step, LocalProblem::notAbsolute, utf8Path);

        return std::nullopt;
    }
}

Cause localFileCause (LocalProblem problem)
{
    switch (problem)
    {
        case LocalProblem::none:              return Cause::none;
        case LocalProblem::noPath:            return Cause::noLocalPath;
        case LocalProblem::notAbsolute:       return Cause::localNotAbsolute;
        case LocalProblem::missing:           return Cause::localMissing;
        case LocalProblem::folder:            return Cause::localIsFolder;
        case LocalProblem::notAFile:          return Cause::localNotAFile;
        case LocalProblem::permissionDenied:
        case LocalProblem::unreadable:        return Cause::localUnreadable;
        case LocalProblem::changedWhileRead:  return Cause::localChanged;
        case LocalProblem::tooLarge:          return Cause::tooLarge;
        case LocalProblem::folderMissing:     return Cause::folderMissing;
        case LocalProblem::folderRefusesFile:
        case LocalProblem::notWritten:        return Cause::destinationUnwritable;
    }

    return Cause::other;
}

namespace
{
    /** What stands against reading the file at all, found without reading a
        byte; its size when nothing does. */
    std::optional<JobResult> refusedBeforeReading (const std::string& utf8Path, JobStep step, uintmax_t& size)
    {
        if (auto refused = unusablePath (step, utf8Path))
            return refused;

        // Looked at before it is opened: opening a FIFO for reading waits for a writer.
        if (auto refused = notARegularFile (step, utf8Path, false))
            return refused;

        std::error_code error;
        size = fs::file_size (fs::u8path (utf8Path), error);

        if (error)
            return unreadable (step, utf8Path, error.value());

        if (size > protocol::maxTransferBytes)
            return failure (Outcome::tooLarge, step, LocalProblem::tooLarge, utf8Path);

        return std::nullopt;
    }
}

std::optional<JobResult> checkLoadSource (const std::string& utf8Path, LocalFileKind kind)
{
    const auto step = stepsFor (kind).read;
    uintmax_t size = 0;

    if (auto refused = refusedBeforeReading (utf8Path, step, size))
        return refused;

    // Opened as the read will open it: permission bits say nothing of ACLs or
    // a read-only mount.
    errno = 0;
    std::ifstream in (fs::u8path (utf8Path), std::ios::binary);

    if (! in)
        return unreadable (step, utf8Path, errno);

    return std::nullopt;
}

JobResult loadLocalFile (const std::string& utf8Path, LocalFileKind kind)
{
    const auto step = stepsFor (kind).read;
    uintmax_t size = 0;

    if (auto refused = refusedBeforeReading (utf8Path, step, size))
        return *refused;

    const auto path = fs::u8path (utf8Path);

    try
    {
        // The stream says only that it failed; the system's error tells why
        // (a file this user may not read).
        errno = 0;
        std::ifstream in (path, std::ios::binary);

        if (! in)
            return unreadable (step, utf8Path, errno);

        JobResult read { Outcome::succeeded, {}, std::string (static_cast<size_t> (size), '\0') };
        in.read (read.data.data(), static_cast<std::streamsize> (size));

        // A file that changed its size while it was read is not taken as it was.
        const auto shortBy = static_cast<uint64_t> (in.gcount()) != size;

        if (shortBy && in.bad())
            return unreadable (step, utf8Path, errno);

        if (shortBy || in.peek() != std::ifstream::traits_type::eof())
            return failure (Outcome::localFileFailed, step, LocalProblem::changedWhileRead, utf8Path);

        return read;
    }
    catch (const std::bad_alloc&)
    {
        JobResult failed { Outcome::outOfMemory, statusText (step, Cause::outOfMemory), {} };
        failed.cause = Cause::outOfMemory;
        failed.made = { step, Cause::outOfMemory, {} };
        return failed;
    }
}

std::optional<JobResult> checkSaveDestination (const std::string& utf8Path, LocalFileKind kind)
{
    const auto step = stepsFor (kind).save;

    if (auto refused = unusablePath (step, utf8Path))
        return refused;

    if (auto refused = notARegularFile (step, utf8Path, true))
        return refused;

    // A new file must be possible in the folder: a trial file is created and
    // removed. Permissions alone do not tell (root ignores them, a read-only
    // mount or a full disk does not show in them).
    const auto folder = juce::File (juce::String::fromUTF8 (utf8Path.c_str())).getParentDirectory();
    const auto folderName = folder.getFullPathName().toStdString();

    StatusDetails details;
    details.localPath = utf8Path;
    details.folder = folderName;

    if (! folder.isDirectory())
    {
        details.folderExists = folder.exists();
        return failure (Outcome::localFileFailed, step, LocalProblem::folderMissing, details);
    }

    const auto trial = folder.getNonexistentChildFile (".vx40-save-check", ".tmp", false);
    const auto created = trial.create();

    if (! created.wasOk())
    {
        details.systemReason = created.getErrorMessage().toStdString();
        return failure (Outcome::localFileFailed, step, LocalProblem::folderRefusesFile, details);
    }

    trial.deleteFile();
    return std::nullopt;
}

namespace
{
    /** Writes `bytes` into a temporary file beside `file` and renames it over
        `file`: a failed write leaves an existing file as it was, and no
        reader ever sees it half written. Nothing of no bytes is a file too:
        an empty list read from a unit is saved as a file of 0 bytes.
        (juce::File::replaceWithData deletes the file when given no bytes.) */
    bool replaceWhole (const juce::File& file, const std::string& bytes)
    {
        juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

        {
            juce::FileOutputStream out (temporary.getFile());

            if (! out.openedOk())
                return false;

            if (! bytes.empty() && ! out.write (bytes.data(), bytes.size()))
                return false;

            out.flush();

            if (out.getStatus().failed())
                return false;
        }

        return temporary.overwriteTargetFileWithTemporary();
    }
}

JobResult saveLocalFile (const LocalPath& path, const DeviceBytes& bytes, LocalFileKind kind)
{
    const auto& utf8Path = path.utf8;
    const auto step = stepsFor (kind).save;

    if (auto refused = checkSaveDestination (utf8Path, kind))
        return *refused;

    if (! replaceWhole (juce::File (juce::String::fromUTF8 (utf8Path.c_str())), bytes.bytes))
    {
        StatusDetails details;
        details.localPath = utf8Path;
        details.writingFile = true;
        return failure (Outcome::localFileFailed, step, LocalProblem::notWritten, details);
    }

    return JobResult { Outcome::succeeded, statusText (step, Cause::none), {} };
}

} // namespace vx40::jobs
