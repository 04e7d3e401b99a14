#pragma once

// What became of one device file in a job on a unit as a whole: a bundle
// applied, a unit checked against one, a unit read into one. The fates are
// named here for --json and the log; their words for a person are the
// status texts' (JobStatus.h).

#include <string>

namespace vx40::jobs
{

enum class FileFate
{
    written,      // written whole (the device said OK); not read back
    checked,      // written and read back: the device holds exactly these bytes
    notReached,   // not touched: an earlier file failed, the unit was left alone, or the run stopped
    incomplete,   // its write failed or was stopped after the device had opened it: the file is emptied or cut
    differs,      // written, but the read-back found other bytes
    wouldWrite,   // a dry run: it would be written
    leftAsIs,     // a device file the bundle does not hold (the reference lacked it): not touched;
                  // of a unit read into a bundle: the unit lacks it (it goes under "absent")
    read,         // of a unit read into a bundle: read whole from the unit
    same,         // of a unit checked against a bundle: it holds the bundle's bytes
    holdsOther,   // of a unit checked against a bundle: it holds other bytes ("differs", as a
                  // read-back that found other bytes: scripts ask one question of both)
    missing,      // of a unit checked against a bundle: it has no such file
    unchanged     // applied only where it differs: the unit held these bytes already, not written
};

/** The stable name of a fate ("written", "notReached", ...), for --json and the log. */
const char* fileFateName (FileFate fate);

/** A device file and what became of it, as a unit job's status names it. */
struct FileAndFate
{
    std::string deviceFile;   // "phone_numbers.txt"
    FileFate fate = FileFate::notReached;
};

} // namespace vx40::jobs
