#include "LocalFiles.h"

#include <protocol/TransferLimits.h>

#include <juce_core/juce_core.h>

#include <filesystem>
#include <fstream>
#include <new>

namespace fs = std::filesystem;

namespace vx40jobs
{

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

    JobResult failure (Outcome outcome, const char* status)
    {
        return JobResult { outcome, status, {} };
    }
}

JobResult loadLocalFile (const std::string& utf8Path, LocalFileKind kind)
{
    const auto& texts = textsFor (kind);
    const auto readFailed = failure (Outcome::localFileFailed, texts.readFailed);

    if (utf8Path.empty() || ! juce::File::isAbsolutePath (utf8Path))
        return readFailed;

    const auto path = fs::u8path (utf8Path);
    std::error_code error;

    // Looked at before it is opened: opening a FIFO for reading waits for a writer.
    if (! fs::is_regular_file (fs::status (path, error)))
        return readFailed;

    const auto size = fs::file_size (path, error);
    if (error)
        return readFailed;

    if (size > maxTransferBytes)
        return failure (Outcome::tooLarge, texts.tooLarge);

    try
    {
        std::ifstream in (path, std::ios::binary);
        if (! in)
            return readFailed;

        JobResult read { Outcome::succeeded, {}, std::string (static_cast<size_t> (size), '\0') };
        in.read (read.data.data(), static_cast<std::streamsize> (size));

        // A file that changed its size while it was read is not taken as it was.
        if (static_cast<uint64_t> (in.gcount()) != size || in.peek() != std::ifstream::traits_type::eof())
            return readFailed;

        return read;
    }
    catch (const std::bad_alloc&)
    {
        return failure (Outcome::outOfMemory, "ERROR: not enough memory for the transfer");
    }
}

namespace
{
    /** True when a new file can be made in `folder`: a trial file is created and
        removed. Permissions alone do not tell (root ignores them, a read-only
        mount or a full disk does not show in them). */
    bool folderTakesANewFile (const juce::File& folder)
    {
        if (! folder.isDirectory())
            return false;

        const auto trial = folder.getNonexistentChildFile (".vx40-save-check", ".tmp", false);

        if (! trial.create().wasOk())
            return false;

        trial.deleteFile();
        return true;
    }
}

std::optional<JobResult> checkSaveDestination (const std::string& utf8Path, LocalFileKind kind)
{
    if (! utf8Path.empty() && juce::File::isAbsolutePath (utf8Path))
    {
        std::error_code error;
        const auto type = fs::status (fs::u8path (utf8Path), error).type();
        const auto folder = juce::File (juce::String::fromUTF8 (utf8Path.c_str())).getParentDirectory();

        if ((type == fs::file_type::not_found || type == fs::file_type::regular) && folderTakesANewFile (folder))
            return std::nullopt;
    }

    return failure (Outcome::localFileFailed, textsFor (kind).saveFailed);
}

JobResult saveLocalFile (const std::string& utf8Path, const std::string& bytes, LocalFileKind kind)
{
    const auto& texts = textsFor (kind);

    if (auto refused = checkSaveDestination (utf8Path, kind))
        return *refused;

    // replaceWithData writes a temporary file beside the chosen one and moves it
    // into place, so a failed write leaves an existing file as it was.
    if (! juce::File (juce::String::fromUTF8 (utf8Path.c_str())).replaceWithData (bytes.data(), bytes.size()))
        return failure (Outcome::localFileFailed, texts.saveFailed);

    return JobResult { Outcome::succeeded, texts.saved, {} };
}

} // namespace vx40jobs
