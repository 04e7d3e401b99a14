#pragma once

// Local files the jobs read or replace: only regular files. A FIFO would block
// the reader until someone writes to it, a device such as /dev/zero never
// ends, a directory has no bytes; none of them is a gong or a phone list.
// The window and vx40ctl both read and save through these.

#include "DeviceJobs.h"

#include <optional>
#include <string>

namespace vx40::jobs
{

/** What a local file holds, which names it in the status texts. */
enum class LocalFileKind
{
    gong,        // "gong file"
    phoneList,   // "phone list file"
    unitBundle   // "unit bundle": a .vx40unit file
};

// Every failure names what is wrong with which file after the job's own text,
// and says it in JobResult::localProblem too:
//   "ERROR: couldn't read gong file: /home/t/gong.mp3 does not exist"
//   "ERROR: couldn't read gong file: /home/t/sounds is a folder"
//   "ERROR: couldn't read gong file: /home/t/g.mp3 cannot be read (permission denied)"
//   "ERROR: gong file is larger than 64 MiB: /home/t/big.mp3"
//   "ERROR: couldn't save gong file: the folder /home/t/old does not exist"

/** The cause of a local file's problem (LocalProblem says a little more:
    a permission from an I/O error, a folder that refuses a file from a file
    whose write failed). */
Cause localFileCause (LocalProblem problem);

/** Reads the whole regular file at `utf8Path` (absolute): on success `data` holds
    its bytes. Anything that is not a regular file, or larger than 64 MiB, is
    refused before a byte is read: "ERROR: couldn't read gong file: ...",
    "ERROR: gong file is larger than 64 MiB: ..." (or the phone list's). */
JobResult loadLocalFile (const std::string& utf8Path, LocalFileKind kind);

/** Nothing when the file at `utf8Path` could be loaded (loadLocalFile), found
    out without reading it: for saying at once what is wrong with a file
    before a question about writing it. Else the load's failure. */
std::optional<JobResult> checkLoadSource (const std::string& utf8Path, LocalFileKind kind);

/** Nothing when `utf8Path` is absolute and names a regular file or nothing yet,
    a place a file may be saved to; else the save's failure, for finding out
    before the device is asked. */
std::optional<JobResult> checkSaveDestination (const std::string& utf8Path, LocalFileKind kind);

/** Replaces the local file at `path` with `bytes` as a whole: a temporary file
    beside it is written and renamed over it, so a failure leaves an existing
    file as it was; no bytes make a file of 0 bytes. "Gong file saved" or "ERROR: couldn't save gong file: ..." (or
    the phone list's). */
JobResult saveLocalFile (const LocalPath& path, const DeviceBytes& bytes, LocalFileKind kind);

} // namespace vx40::jobs
