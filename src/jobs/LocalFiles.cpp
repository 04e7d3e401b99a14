#include "LocalFiles.h"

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
    struct LocalFileTexts
    {
        const char* readFailed;
        const char* tooLarge;
        const char* saved;
        const char* saveFailed;
    };

    const LocalFileTexts& textsFor (LocalFileKind kind)
    {
        static const LocalFileTexts gong { "ERROR: couldn't read gong file", "ERROR: gong file is larger than 64 MiB",
                                           "Gong file saved", "ERROR: couldn't save gong file" };
        static const LocalFileTexts phoneList { "ERROR: couldn't read phone list file",
                                                "ERROR: phone list file is larger than 64 MiB",
                                                "Phone list file saved", "ERROR: couldn't save phone list file" };
        return kind == LocalFileKind::gong ? gong : phoneList;
    }

    /** The job's own text, then what is wrong with which file. */
    JobResult failure (Outcome outcome, const char* status, LocalProblem problem, const std::string& cause)
    {
        JobResult failed { outcome, std::string (status) + ": " + cause, {} };
        failed.localProblem = problem;
        return failed;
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

    bool isPermissionError (int code)
    {
        return code == EACCES || code == EPERM;
    }

    /** A file that could not be opened or read (`what`: "cannot be read"), by
        the error the system gave (0: none known). */
    JobResult unreadable (const char* status, const std::string& path, int code, const char* what = "cannot be read")
    {
        if (isPermissionError (code))
            return failure (Outcome::localFileFailed, status, LocalProblem::permissionDenied,
                            path + " " + what + " (permission denied)");

        return failure (Outcome::localFileFailed, status, LocalProblem::unreadable,
                        path + " " + what + (code != 0 ? inParentheses (std::generic_category().message (code)) : ""));
    }

    /** What a path names, for the texts of a file that is not a regular one:
        nothing when it is one, or names nothing yet and `forSaving`. */
    std::optional<JobResult> notARegularFile (const char* status, const std::string& utf8Path, bool forSaving)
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
                return failure (Outcome::localFileFailed, status, LocalProblem::missing, utf8Path + " does not exist");

            case fs::file_type::directory:
                return failure (Outcome::localFileFailed, status, LocalProblem::folder, utf8Path + " is a folder");

            case fs::file_type::none:
            case fs::file_type::unknown:
                // Not even looked at: a folder on the way that may not be entered.
                return unreadable (status, utf8Path, error.value(), forSaving ? "cannot be reached" : "cannot be read");

            case fs::file_type::block:
            case fs::file_type::character:
            case fs::file_type::fifo:
            case fs::file_type::socket:
            case fs::file_type::symlink:
            default:
                return failure (Outcome::localFileFailed, status, LocalProblem::notAFile, utf8Path + " is not a regular file");
        }
    }

    /** A path that names no file the jobs take: empty, or not from the root. */
    std::optional<JobResult> unusablePath (const char* status, const std::string& utf8Path)
    {
        if (utf8Path.empty())
            return failure (Outcome::localFileFailed, status, LocalProblem::noPath, "no file was named");

        if (! juce::File::isAbsolutePath (utf8Path))
            return failure (Outcome::localFileFailed, status, LocalProblem::notAbsolute, utf8Path + " is not a full path");

        return std::nullopt;
    }
}

namespace
{
    /** What stands against reading the file at all, found without reading a
        byte; its size when nothing does. */
    std::optional<JobResult> refusedBeforeReading (const std::string& utf8Path, const LocalFileTexts& texts, uintmax_t& size)
    {
        if (auto refused = unusablePath (texts.readFailed, utf8Path))
            return refused;

        // Looked at before it is opened: opening a FIFO for reading waits for a writer.
        if (auto refused = notARegularFile (texts.readFailed, utf8Path, false))
            return refused;

        std::error_code error;
        size = fs::file_size (fs::u8path (utf8Path), error);

        if (error)
            return unreadable (texts.readFailed, utf8Path, error.value());

        if (size > protocol::maxTransferBytes)
            return failure (Outcome::tooLarge, texts.tooLarge, LocalProblem::tooLarge, utf8Path);

        return std::nullopt;
    }
}

std::optional<JobResult> checkLoadSource (const std::string& utf8Path, LocalFileKind kind)
{
    const auto& texts = textsFor (kind);
    uintmax_t size = 0;

    if (auto refused = refusedBeforeReading (utf8Path, texts, size))
        return refused;

    // Opened as the read will open it: permission bits say nothing of ACLs or
    // a read-only mount.
    errno = 0;
    std::ifstream in (fs::u8path (utf8Path), std::ios::binary);

    if (! in)
        return unreadable (texts.readFailed, utf8Path, errno);

    return std::nullopt;
}

JobResult loadLocalFile (const std::string& utf8Path, LocalFileKind kind)
{
    const auto& texts = textsFor (kind);
    uintmax_t size = 0;

    if (auto refused = refusedBeforeReading (utf8Path, texts, size))
        return *refused;

    const auto path = fs::u8path (utf8Path);

    try
    {
        // The stream says only that it failed; the system's error tells why
        // (a file this user may not read).
        errno = 0;
        std::ifstream in (path, std::ios::binary);

        if (! in)
            return unreadable (texts.readFailed, utf8Path, errno);

        JobResult read { Outcome::succeeded, {}, std::string (static_cast<size_t> (size), '\0') };
        in.read (read.data.data(), static_cast<std::streamsize> (size));

        // A file that changed its size while it was read is not taken as it was.
        const auto shortBy = static_cast<uint64_t> (in.gcount()) != size;

        if (shortBy && in.bad())
            return unreadable (texts.readFailed, utf8Path, errno);

        if (shortBy || in.peek() != std::ifstream::traits_type::eof())
            return failure (Outcome::localFileFailed, texts.readFailed, LocalProblem::changedWhileRead,
                            utf8Path + " changed while it was read");

        return read;
    }
    catch (const std::bad_alloc&)
    {
        return JobResult { Outcome::outOfMemory, "ERROR: not enough memory for the transfer", {} };
    }
}

std::optional<JobResult> checkSaveDestination (const std::string& utf8Path, LocalFileKind kind)
{
    const auto status = textsFor (kind).saveFailed;

    if (auto refused = unusablePath (status, utf8Path))
        return refused;

    if (auto refused = notARegularFile (status, utf8Path, true))
        return refused;

    // A new file must be possible in the folder: a trial file is created and
    // removed. Permissions alone do not tell (root ignores them, a read-only
    // mount or a full disk does not show in them).
    const auto folder = juce::File (juce::String::fromUTF8 (utf8Path.c_str())).getParentDirectory();
    const auto folderName = folder.getFullPathName().toStdString();

    if (! folder.isDirectory())
        return failure (Outcome::localFileFailed, status, LocalProblem::folderMissing,
                        folder.exists() ? folderName + " is not a folder" : "the folder " + folderName + " does not exist");

    const auto trial = folder.getNonexistentChildFile (".vx40-save-check", ".tmp", false);
    const auto created = trial.create();

    if (! created.wasOk())
        return failure (Outcome::localFileFailed, status, LocalProblem::folderRefusesFile,
                        "the folder " + folderName + " does not take new files"
                            + inParentheses (created.getErrorMessage().toStdString()));

    trial.deleteFile();
    return std::nullopt;
}

JobResult saveLocalFile (const std::string& utf8Path, const std::string& bytes, LocalFileKind kind)
{
    const auto& texts = textsFor (kind);

    if (auto refused = checkSaveDestination (utf8Path, kind))
        return *refused;

    // replaceWithData writes a temporary file beside the chosen one and moves it
    // into place, so a failed write leaves an existing file as it was.
    if (! juce::File (juce::String::fromUTF8 (utf8Path.c_str())).replaceWithData (bytes.data(), bytes.size()))
        return failure (Outcome::localFileFailed, texts.saveFailed, LocalProblem::notWritten, utf8Path + " could not be written");

    return JobResult { Outcome::succeeded, texts.saved, {} };
}

} // namespace vx40::jobs
