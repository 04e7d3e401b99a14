#pragma once

// Jobs on a unit as a whole rather than on one of its files: ask the unit who
// it is (maker, model, firmware, serial number), which vx40ctl identify prints
// and a bundle records as its reference unit; read a unit's files into a
// bundle; and apply a bundle to a unit, file by file on one open port, each
// written (and read back) through the one transfer of a device file.

#include <jobs/FileFate.h>
#include <jobs/JobKind.h>
#include <jobs/DeviceJobs.h>
#include <jobs/DeviceRuns.h>
#include <jobs/JobLog.h>
#include <jobs/UnitBundle.h>
#include <protocol/UnitIdentity.h>

#include <string>
#include <vector>

namespace vx40::jobs
{

/** A job's result with the identity the unit gave; all unknown when it failed. */
struct IdentifyResult
{
    JobResult job;
    protocol::UnitIdentity identity;
};

/** Opens the port, asks the unit who it is, closes the port. "Unit identified"
    when the unit answered at all (any of the four may still be unknown); a
    port that does not open gives its own text, a unit that says nothing
    "ERROR: couldn't identify the unit: no answer from the device on ...". */
IdentifyResult identifyUnit (const std::wstring& portName);
IdentifyResult identifyUnit (protocol::DeviceFileClient& device);

struct UnitFileResult
{
    std::string deviceFile;   // "phone_numbers.txt", "gong.mp3", "gongR.mp3"
    FileFate fate = FileFate::notReached;

    /** What the unit held, where the file was read to compare it (a check, or
        an apply of only what differs): its size and SHA-256, and of the list
        its bytes, for showing how it differs. */
    std::optional<uint64_t> unitSize = {};
    std::string unitSha256 = {};
    std::optional<std::string> unitText = {};

    /** The bundle's bytes for it, of a job with a bundle: what the unit holds once it is written. */
    std::optional<uint64_t> bundleSize = {};
    std::string bundleSha256 = {};
};

/** A unit job's result: the job's own, the unit's identity (as far as it
    answered), and what became of each device file, in the bundle's order and
    then the device files it lacks. */
struct UnitResult
{
    JobResult job;
    protocol::UnitIdentity identity;
    std::vector<UnitFileResult> files;
    int tries = 1;            // how many times the job was tried (UnitRetries.h)
    std::string bundleSha256 = {};   // the bundle file's SHA-256, of a job with a bundle
};

struct ApplyOptions
{
    bool readBack = true;    // read each file back and compare (--no-verify: false, half the time)
    bool anyModel = false;   // apply also to a unit whose model differs from the reference's, or is unknown
    bool dryRun = false;     // open the port and identify the unit, say what would be written, write nothing
    bool onlyChanged = false;   // read each file first and leave the ones the unit holds byte for byte

    /** The fates an earlier try gave the bundle's first files, done whole
        then on the unit `earlierUnit`: they are not written again (a try
        again starts at the file that failed), unless the unit on the port
        now is another one, or does not say its serial number: a unit
        plugged in in the first one's place gets every file. */
    std::vector<FileFate> earlierFates = {};
    protocol::UnitIdentity earlierUnit = {};
};

/** Applies a checked bundle to a unit: identifies it (the monitor's
    onIdentified hears who it is), leaves it untouched when its model is not
    the bundle's (unless anyModel), then writes every file of the bundle in
    turn (reading each back unless told not to). Told to write only what
    changed, it reads each file first and leaves one the unit holds byte for
    byte (unchanged); a file the unit lacks is known at its open and written
    at once. The first
    file that fails ends the job; the files after it are not reached. The
    monitor's progress runs over each file in turn (onFile says which), its
    cancel stops at the next piece as in every other job. */
UnitResult applyUnit (protocol::DeviceFileClient& device, const CheckedBundle& bundle,
                      const ApplyOptions& options, const JobMonitor& monitor = {});
UnitResult applyUnit (const std::wstring& portName, const CheckedBundle& bundle,
                      const ApplyOptions& options, const JobMonitor& monitor = {});

/** True for a unit left untouched because of its model (Cause::modelMismatch,
    Cause::modelUnknown). Its status says why, with the two models: "Unit left
    untouched: its model is VX41, the bundle's is VX40". How to apply it
    anyway is for the front end to say, by its own control. */
bool leftForItsModel (const JobResult& result);

/** Adds the front end's way of applying such a unit anyway to its status, in
    brackets ("... the bundle's is VX40 (--any-model applies it anyway)"), so
    that the line shown and the line logged say it alike; any other result
    stays as it is. */
void addModelHint (UnitResult& result, const std::string& hint);

/** Reads the unit's identity and files (the list, gong.mp3, gongR.mp3; a gong
    the unit lacks, or holds empty, is recorded as absent) into what a bundle
    holds. Each file read is `read` in the result, an absent gong `leftAsIs`.
    "Unit read: phone_numbers.txt, gong.mp3 read; gongR.mp3 absent". */
struct SavedUnit
{
    UnitResult result;
    UnitBundleContents contents;
};

SavedUnit readUnit (protocol::DeviceFileClient& device, const JobMonitor& monitor = {});
SavedUnit readUnit (const std::wstring& portName, const JobMonitor& monitor = {});

/** Reads the unit (readUnit) and, read whole, writes what it holds as a
    bundle at `bundlePath` (absolute), made now by `programVersion`: "Unit
    saved to /path/x.vx40unit". A bundle that could not be written ends it
    with Outcome::localFileFailed, Cause::destinationUnwritable, "ERROR:
    couldn't save the unit: ..."; a unit half read writes no bundle. The
    result holds the unit's identity and each file's fate, as readUnit's. */
UnitResult saveUnit (const std::wstring& portName, const std::string& bundlePath, const std::string& programVersion,
                     const JobMonitor& monitor = {});

/** The job log's record of a unit job (JobKind::saveUnit, applyUnit or checkUnit) on
    `target` with the bundle file at `bundlePath`: the result's outcome,
    status and cause, the unit's identity and what became of each file. */
JobRecord unitJobRecord (JobKind job, const Target& target, const std::string& bundlePath,
                         const UnitResult& result, double seconds);

/** What became of each file, as the log and --json name it, with the unit's
    size and SHA-256 where it was read; with `withUnitText` (vx40ctl unit
    check --diff --json) the list's also holds the unit's list as read. */
std::vector<LoggedFile> loggedFiles (const std::vector<UnitFileResult>& files, bool withUnitText = false);

} // namespace vx40::jobs
