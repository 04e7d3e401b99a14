/*
 * Loads a gong file, checks it as MP3 if asked, and hands its bytes to writeGong. Both public
 * overloads go through one template, so a port name and an already open client get the same
 * checks. Loading comes first: a file that fails to load or is refused returns its result before
 * writeGong is called.
 */
#include "GongFromFile.h"

#include "JobStatus.h"
#include "LocalFiles.h"

#include <audio/Mp3Check.h>

namespace vx40::jobs
{

JobResult loadGongFile (const std::string& utf8Path, GongFileCheck fileCheck)
{
    auto local = loadLocalFile (utf8Path, LocalFileKind::gong);

    if (! local.succeeded() || fileCheck == GongFileCheck::none)
        return local;

    // A WAV or a text sent as the gong leaves the door silent.
    if (const auto facts = audio::checkMp3Bytes (local.data); ! facts.decodes)
    {
        StatusDetails details;
        details.localPath = utf8Path;
        details.mp3Problem = facts.problem;

        // A file of no bytes is known to be empty, not just no MP3.
        const auto cause = local.data.empty() ? Cause::localEmpty : Cause::notMp3;
        // The refusal carries empty data instead of the bytes read, so a caller has nothing to
        // write by mistake.
        JobResult refused { Outcome::invalidInput, statusText (JobStep::readGongFile, cause, details), {} };
        refused.cause = cause;
        return refused;
    }

    return local;
}

namespace
{
    template <typename Device>
    JobResult writeFromFile (Device& device, GongSlot slot, const std::string& utf8Path, const JobMonitor& monitor,
                             GongCheck check, GongFileCheck fileCheck)
    {
        auto local = loadGongFile (utf8Path, fileCheck);

        if (! local.succeeded())
            return local;

        // The bytes are moved, not read again from disk, so what was checked is what is sent;
        // local.data must not be used afterwards.
        return writeGong (device, slot, DeviceBytes { std::move (local.data) }, monitor, check);
    }
}

JobResult writeGongFromFile (const std::wstring& portName, GongSlot slot, const std::string& utf8Path,
                             const JobMonitor& monitor, GongCheck check, GongFileCheck fileCheck)
{
    return writeFromFile (portName, slot, utf8Path, monitor, check, fileCheck);
}

JobResult writeGongFromFile (protocol::DeviceFileClient& device, GongSlot slot, const std::string& utf8Path,
                             const JobMonitor& monitor, GongCheck check, GongFileCheck fileCheck)
{
    return writeFromFile (device, slot, utf8Path, monitor, check, fileCheck);
}

} // namespace vx40::jobs
