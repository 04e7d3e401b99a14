#pragma once

// A record of every job, from the window and from vx40ctl alike: one JSON
// object per line (JSON Lines) in
//
//   $XDG_STATE_HOME/vx40-configurator/jobs.log   (~/.local/state/... when unset)
//   %LOCALAPPDATA%\vx40-configurator\jobs.log    (Windows)
//
// Each line is appended with one write, so that the window and several
// vx40ctl runs may append at once; the log is never truncated. Past 10 MB it
// is moved to jobs.log.1 (the older one goes), under a lock on the log.

#include "DeviceJobs.h"
#include "JobKind.h"
#include "JsonWriter.h"

#include <protocol/UnitIdentity.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace juce { class var; }

namespace vx40::jobs
{

/** The name of an outcome in the log and in vx40ctl's JSON, e.g. "succeeded",
    "portFailed" (the enumerator's own name). */
const char* outcomeName (Outcome outcome);

/** The outcome with that name, or nothing. */
std::optional<Outcome> outcomeFromName (const std::string& name);

/** A device file of a unit job and what became of it (fileFateName). */
struct LoggedFile
{
    std::string deviceFile;
    std::string fate;
    /** What the unit holds in that file after the job, where it is known:
        the bundle's bytes for a file written (or read back), the unit's own
        where it was read to compare it. Empty in older lines. */
    std::optional<uint64_t> size = {};
    std::string sha256 = {};                    // its SHA-256, with its size
    std::optional<std::string> unitText = {};   // the unit's list as read (--diff --json only; never logged)

    bool operator== (const LoggedFile& other) const
    {
        return deviceFile == other.deviceFile && fate == other.fate && size == other.size && sha256 == other.sha256
            && unitText == other.unitText;
    }
};

/** One job, as the log keeps it. */
struct JobRecord
{
    std::string time;           // when the job ended: ISO 8601 with the zone, e.g. "2026-12-16T17:02:11.250+01:00"
    std::string portIdentity;   // PortInfo::identity() (UTF-8)
    std::string portName;       // the port's display name (UTF-8)
    std::string job;            // "read-list", "write-list", "write-gong", "save-gong",
                                // "read-gong" (the window's gong preview: into memory only)
    std::string deviceFile;     // "phone_numbers.txt", "gong.mp3", ...
    std::string localFile;      // the local file read or written; empty when none
    uint64_t bytes = 0;         // file bytes moved
    double seconds = 0;         // from the start of the job to its end (kept to the millisecond)
    std::string outcome;        // outcomeName()
    std::string status;         // the status text the operator read

    /** causeName() of the job's cause: "none" for a success (null in the
        log), empty for a line written before causes were recorded (no
        "cause" in it, and none is written back). */
    std::string cause = {};
    std::optional<serial::ProcessRecord> holder = {};   // the holder of a busy port, when known
    std::string group = {};                             // the group that may use the port, when known

    /** A job on the unit as a whole ("apply-unit", "save-unit"): who the unit
        said it is ("unit", its four fields null when unknown) and what became
        of each device file ("files"). Absent from other jobs' lines and from
        lines written before. */
    std::optional<protocol::UnitIdentity> unit = {};
    std::vector<LoggedFile> files = {};

    /** Of a unit job: how many times it was tried (0: not recorded, as in
        older lines), and the SHA-256 of the bundle file (empty when none). */
    int tries = 0;
    std::string bundleSha256 = {};
};

/** What the record keeps of a job before it has run: the port it runs on
    (its identity and its name as the list shows it), the job's kind (by its
    name), its device file and its local file. The window and vx40ctl begin every
    record here, and recordResult adds what it came to. */
JobRecord jobRecord (JobKind job, const std::wstring& portIdentity, const std::wstring& portName,
                     const std::string& deviceFile, const std::string& localFile);

/** Fills in what the record keeps of a job's result: when it ended (now), the
    file bytes moved, `seconds`, the outcome, the status and the cause with
    what it names. The window and vx40ctl record their jobs alike through this. */
void recordResult (JobRecord& record, const JobResult& result, double seconds);

/** Adds "cause" (null for a success), and "holder" ({"name", "pid"}) and
    "group" when known, to a job's JSON object: the log's and vx40ctl --json's.
    A record without a cause (an old line) adds nothing. */
JsonObject& addCause (JsonObject& object, const std::string& cause, const std::optional<serial::ProcessRecord>& holder,
                      const std::string& group);

/** The current local time in the log's format. */
std::string timestampNow();

/** A record's time as the history shows it: "2026-12-16 17:02:11" of
    "2026-12-16T17:02:11.250+01:00", the local time the job ended, to the
    second. Another text is given back as it is. */
std::string shownEndTime (const std::string& recordTime);

/** {"maker": ..., "model": ..., "firmware": ..., "serialNumber": ...}: unknown ones null. */
JsonObject unitIdentityJson (const protocol::UnitIdentity& identity);

/** [{"deviceFile": "gong.mp3", "fate": "checked"}, ...], each with "size" and
    "sha256" where known, and "unitText" where given. */
JsonArray loggedFilesJson (const std::vector<LoggedFile>& files);

/** The record as one line of the log: a JSON object ending with a line break. */
std::string jobLogLine (const JobRecord& record);

class JobLog
{
public:
    /** The log's path for this user (see above): XDG_STATE_HOME, else HOME's
        .local/state; LOCALAPPDATA on Windows. Empty when none can be told. */
    static std::string defaultPath();

    /** The log at `path` (UTF-8); the folder is made when the first line is written. */
    explicit JobLog (std::string path = defaultPath());

    /** Appends the record as one line, whole or not at all. False when the log
        could not be written: a job never fails for it. */
    bool append (const JobRecord& record) const;

    /** The last `count` records, oldest first, from jobs.log and, when it holds
        too few, jobs.log.1. Lines that do not parse are left out. */
    std::vector<JobRecord> last (std::size_t count) const;

    const std::string& path() const noexcept   { return logPath; }

    /** The size past which the log is moved to jobs.log.1. */
    static constexpr uint64_t rotateBytes = 10 * 1024 * 1024;

private:
    std::string logPath;
};

} // namespace vx40::jobs
