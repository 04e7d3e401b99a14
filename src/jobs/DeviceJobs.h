#pragma once

// The five jobs an operator runs on a VX40, each from the port's name to the
// status text the operator reads: read and write the phone-number list, write
// a gong sound, read a gong sound into memory (the window's preview), and read
// one and save it to a local file. The window, the command line, the
// benchmark and the tests all run these.
//
// Every job opens the port, opens the device file, closes it again through a
// guard on every way out, then closes the port. None of them throws. Each job
// also runs on a device that is already connected (a DeviceFileClient on an
// open port), for tests, fuzzers and several devices at once.

#include "Cause.h"
#include "JobStatus.h"
#include "FileValues.h"

#include <protocol/DeviceFileClient.h>
#include <protocol/UnitIdentity.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vx40::jobs
{

/** The two gong sounds of the device. */
enum class GongSlot
{
    first,   // gong.mp3
    second   // gongR.mp3
};

/** The device file of a gong slot: "gong.mp3" or "gongR.mp3". */
const char* gongDeviceFile (GongSlot slot);

/** How a job ended. */
enum class Outcome
{
    succeeded,
    invalidInput,       // a device file name that cannot go into a command, or a unit a bundle
                        // does not fit (its model); nothing was sent
    portFailed,         // the port could not be opened or configured
    openFailed,         // the device did not open the file
    transferFailed,     // the read or write did not complete
    verifyFailed,       // the device holds other bytes than were written
    invalidAnswer,      // a number in the device's answer too large to be a handle or size
    tooLarge,           // a file over the size limit (device or local); nothing allocated or sent
    outOfMemory,
    localFileFailed,    // a local file could not be read or written
    emptyFile,          // the device's gong is empty: nothing to save
    cancelled,
    dryRun              // a unit apply's dry run went through: the unit was identified, nothing written
};

/** What is wrong with a local file that a job reads, or saves to: the cause
    its status names after the job's own text, for scripts to tell apart. */
enum class LocalProblem
{
    none,
    noPath,             // no file was named
    notAbsolute,        // a path that does not start at the root
    missing,            // nothing of that name
    folder,             // a folder, where a file is wanted
    notAFile,           // a device, a pipe or a socket
    permissionDenied,   // this user may not read it
    unreadable,         // reading it failed otherwise (an I/O error)
    changedWhileRead,   // its size changed while it was read
    tooLarge,           // over the 64 MiB a transfer takes
    folderMissing,      // a save's folder is not there
    folderRefusesFile,  // a save's folder takes no new file (permissions, a read-only disk)
    notWritten          // the saved file could not be written (a full disk...)
};

struct JobResult
{
    Outcome outcome = Outcome::succeeded;
    std::string status;   // exactly the text the window's status line shows
    std::string data;     // what was read: the device file's bytes as it holds them

    /** Bytes of the device file moved: the file's size for a whole read or write,
        counted once for a checked write (its read-back moves the same bytes
        again); for a job that stopped or failed, as far as it got by the
        progress its transfers reported. The job log and vx40ctl take it from
        here, whatever the job's progress ran over. */
    uint64_t fileBytes = 0;

    /** For Outcome::localFileFailed and a local file too large: what is wrong with it. */
    LocalProblem localProblem = LocalProblem::none;

    /** Why it ended so, for scripts and the job log: Cause::none for a success.
        The status was made from it (JobStatus.h). */
    Cause cause = Cause::none;

    /** What a failed step's status was made from (its step, this cause and
        the details), for a job made of steps to say where it ended in its
        own words (unitStepText). */
    StatusMade made = {};

    /** What the port layer could tell of a port that would not open, as data:
        the process that holds a busy port, the group that may use a port this
        user may not open. Empty when not known (and on Windows). */
    std::optional<serial::ProcessRecord> holder = {};
    std::string group = {};

    /** Ended as it should: a dry run that went through too (it is no
        failure, though its outcome tells it from an apply in the records). */
    bool succeeded() const noexcept   { return outcome == Outcome::succeeded || outcome == Outcome::dryRun; }
};

/** What a job is doing with its device file, for the words the front ends
    put to its progress. */
enum class Phase
{
    transferring,   // reading or writing the file, as the job says
    checking,       // reading a written file back to compare it
    stopping        // a cancelled write: sending has stopped, the device is finishing the file
};

/** Watches a job while it runs. Every member may be left empty. */
struct JobMonitor
{
    /** Bytes of file data moved so far in the current phase, of `expected` (0
        while the size is not known): a checked write counts the file once while
        writing and once again while checking, never twice its size.
        Called on the job's thread, a few times a second at most. */
    std::function<void (uint64_t done, uint64_t expected)> onProgress;

    /** When set, a read stops at its next chunk and a write before its next piece;
        the device file is still closed. A stopped write leaves the device's file
        incomplete (the open for writing emptied it) until it is written again whole.
        It announces Phase::stopping at once, and ends once the device has given
        up on the rest (its data time-out, 3 s after the last byte) and taken the close. */
    const std::atomic<bool>* cancelRequested = nullptr;

    /** The job has entered `phase` (it starts in Phase::transferring, which is
        not announced). Called on the job's thread. */
    std::function<void (Phase phase)> onPhase = nullptr;

    /** A job of several files (a bundle applied to a unit) starts on
        `deviceFile`: its progress counts that file's bytes from here. Called
        on the job's thread; the jobs of one file never call it. */
    std::function<void (const std::string& deviceFile)> onFile = nullptr;

    /** A job on the unit as a whole has asked the unit who it is, before it
        touches any file: what it said (a part it did not say stays unknown),
        so that a front end can show which physical unit a port is while the
        job goes on. Called on the job's thread; other jobs never call it. */
    std::function<void (const protocol::UnitIdentity& identity)> onIdentified = nullptr;
};

/** The device file name for the phone-number list when nobody has changed it. */
extern const char* const defaultPhoneListFile;

/** A device file name that cannot go into a command line (empty, control
    characters, ','): the job's failure, found before anything is opened. */
std::optional<JobResult> checkDeviceFileName (const std::string& deviceFile);

/** The result of a job whose port would not open: the port layer's text, its
    cause, and the holder or group it named. */
JobResult portFailed (const serial::OpenError& error);

/** Reads the phone-number list: on success `data` holds the file's bytes. */
JobResult readPhoneList (const std::wstring& portName, const std::string& deviceFile, const JobMonitor& monitor = {});
JobResult readPhoneList (protocol::DeviceFileClient& device, const std::string& deviceFile, const JobMonitor& monitor = {});

/** Writes `bytes` as the phone-number list, exactly as given, then reads the list
    back: "File written" only when the device gives back exactly these bytes. */
JobResult writePhoneList (const std::wstring& portName, const std::string& deviceFile, const DeviceBytes& bytes,
                          const JobMonitor& monitor = {});
JobResult writePhoneList (protocol::DeviceFileClient& device, const std::string& deviceFile, const DeviceBytes& bytes,
                          const JobMonitor& monitor = {});

/** Whether a gong write reads the gong back to compare it with what was sent. */
enum class GongCheck
{
    none,       // "Gong file written" once the device has said OK
    readBack    // "Gong file written and checked": twice the time
};

/** Writes `bytes` as the slot's gong. The front ends read and check the
    local file once (loadLocalFile, the MP3 check) and hand the same bytes to
    every device: a file that cannot be read leaves every gong as it is, and
    the bytes checked are the bytes written. With GongCheck::readBack the gong
    is read back and compared: the read-back starts with Phase::checking, and
    its progress runs over the file's size again. */
JobResult writeGong (const std::wstring& portName, GongSlot slot, const DeviceBytes& bytes,
                     const JobMonitor& monitor = {}, GongCheck check = GongCheck::none);
JobResult writeGong (protocol::DeviceFileClient& device, GongSlot slot, const DeviceBytes& bytes,
                     const JobMonitor& monitor = {}, GongCheck check = GongCheck::none);

/** Reads the slot's gong: on success `data` holds its bytes. */
JobResult readGong (const std::wstring& portName, GongSlot slot, const JobMonitor& monitor = {});
JobResult readGong (protocol::DeviceFileClient& device, GongSlot slot, const JobMonitor& monitor = {});

/** readGong, then storeLocalFile: the file is written only when the read is whole.
    A destination that cannot take a file is found out before the device is asked. */
JobResult saveGong (const std::wstring& portName, GongSlot slot, const std::string& localPath,
                    const JobMonitor& monitor = {});
JobResult saveGong (protocol::DeviceFileClient& device, GongSlot slot, const std::string& localPath,
                    const JobMonitor& monitor = {});

} // namespace vx40::jobs
