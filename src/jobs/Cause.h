#pragma once

// Why a job ended as it did, for scripts and the job log to tell apart without
// reading the status text, which is for people and says more. Each cause's
// name is the enumerator's own and never changes: scripts match on it, and
// the log keeps it for years. A cause is never guessed: where the program
// does not know why, it says `other`, and the status says what it knows.

#include <optional>
#include <string>

namespace vx40::jobs
{

enum class Cause
{
    none,                   // the job succeeded

    // The port (serial::OpenFailure, by the same names).
    notFound,               // no such port
    busy,                   // another program holds the port
    permissionDenied,       // this user may not open the port
    notSerialPort,          // a file, a folder, a terminal without line settings
    gone,                   // the port's hardware went away while it was opened
    invalidPortName,        // a network port's name that cannot be used
    hostNotFound,           // a network port's host name does not resolve
    connectionRefused,      // nothing listens at a network port's address
    connectTimeout,         // no connection to a network port within the time limit
    notRfc2217,             // the server does not answer the RFC 2217 negotiation
    settingsRefused,        // the server will not set the line to 115200 8N1
    telnetOnRawPort,        // socket://, but the server speaks telnet

    // The device.
    noAnswer,               // the device did not answer (a silent unit, or not its port)
    refused,                // the device answered ERROR
    noHandle,               // the device answered an open without a handle
    unusableHandle,         // the device's handle was 0, no handle a file is used by
    noConnect,              // the device answered a transfer without CONNECT
    noCount,                // the device announced a gong's data without its byte count
    cut,                    // the transfer stopped short: the data stopped coming, or the line went
    portStalled,            // the port took no more data, its line still there
    otherBytes,             // the device holds other bytes than were written (the check's read-back)
    badAnswer,              // a number in the device's answer too large to be a handle or a size
    deviceFileTooLarge,     // the device announced a file over 64 MiB
    deviceEmpty,            // the device's gong is empty: nothing to save

    // The unit as a whole (a bundle applied to it).
    modelMismatch,          // the unit's model is not the bundle's reference unit's: left untouched
    modelUnknown,           // the unit did not say its model (or the bundle does not know it): left untouched
    bundleRefused,          // the unit bundle failed its check (jobs::BundleProblem says what): no unit was asked

    // Local files.
    noLocalPath,            // no local file was named
    localNotAbsolute,       // a local path that does not start at the root
    localMissing,           // nothing of that name
    localIsFolder,          // a folder, where a file is wanted
    localNotAFile,          // a device, a pipe or a socket, where a file is wanted
    localUnreadable,        // the file cannot be read: no permission, or an I/O error
    localChanged,           // the file's size changed while it was read
    localEmpty,             // nothing to write: an empty gong file, a list without a number
    notMp3,                 // the gong file does not decode as an MP3 sound
    tooLarge,               // a local file (or standard input) over the 64 MiB a transfer takes
    folderMissing,          // a save's folder does not exist, or is no folder
    destinationUnwritable,  // a save's folder takes no new file, or the file could not be written

    // The job itself.
    invalidFileName,        // a device file name that cannot go into a command
    wrongUsage,             // vx40ctl's arguments do not make a job (only its --json says so)
    cancelled,              // the operator stopped the job
    outOfMemory,            // not enough memory for the transfer

    other                   // the program does not know why
};

/** The cause's stable name: the enumerator's own ("busy", "localMissing"). */
const char* causeName (Cause cause);

/** The cause with that name, or nothing. */
std::optional<Cause> causeFromName (const std::string& name);

} // namespace vx40::jobs
