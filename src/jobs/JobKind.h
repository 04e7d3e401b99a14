#pragma once

// The kinds of job the front ends run on a device, each with the one name
// the job log, vx40ctl's --json and the fit-out report know it by, and what
// follows from the kind: whether stopping it leaves a device file
// incomplete, whether it moves the phone-number list. Written here once, so
// the window, vx40ctl and the unit jobs cannot name or class a job each in
// their own way.

namespace vx40::jobs
{

enum class JobKind
{
    readList,
    writeList,
    writeGong,
    saveGong,
    readGong,    // the window's gong preview: into memory only
    saveUnit,
    applyUnit,
    checkUnit    // reads a unit's files to compare them with a bundle: writes nothing
};

/** The stable name: "read-list", "write-list", "write-gong", "save-gong",
    "read-gong", "save-unit", "apply-unit", "check-unit". Scripts and older logs read these. */
const char* jobKindName (JobKind kind);

/** Stopping it part way leaves a device file incomplete (opening it for
    writing emptied it). */
bool writesDevice (JobKind kind);

/** It reads or writes the phone-number list (and so what the window's editor shows). */
bool movesPhoneList (JobKind kind);

} // namespace vx40::jobs
