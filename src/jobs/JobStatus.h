#pragma once

// The status text of a job, made from its cause in this one place: the words
// the operator reads in the window's status line and on vx40ctl's standard
// error. Operators and their scripts know these texts word for word, so each
// job keeps its own start ("ERROR: couldn't parse handle" for a list write
// whose open failed); the cause and the details say the rest.
//
// A port that would not open is the exception: its text is the port layer's
// (serial::describeOpenError), made from the failure and the step of the open
// that failed, and comes in the details whole.

#include "Cause.h"

#include <serial/SerialPort.h>

#include <cstdint>
#include <string>

namespace vx40::jobs
{

/** The part of a job its status is about: it gives the text its start. */
enum class JobStep
{
    readList,       // reading the phone-number list from the device
    writeList,      // writing it
    checkList,      // reading a written list back to compare it
    writeGong,      // writing a gong
    checkGong,      // reading a written gong back to compare it
    readGong,       // reading a gong from the device
    readListFile,   // reading a local phone list file (or standard input)
    readGongFile,   // reading a local gong file
    saveListFile,   // saving a list to a local file
    saveGongFile,   // saving a gong to a local file
    readBundleFile, // reading a unit bundle (.vx40unit)
    saveBundleFile, // saving a unit bundle
    saveUnit        // reading a unit and saving it as a bundle (localPath: the bundle; systemReason: what went wrong)
};

/** Where a device step ended: at the open of its port or its device file, or moving its bytes. */
enum class Stage
{
    openingPort,    // the status is the port layer's text (StatusDetails::portText)
    opening,
    reading,
    writing     // the device had opened its file for writing, which empties it
};

/** What a status names besides its cause; each cause uses what it needs. */
struct StatusDetails
{
    Stage stage = Stage::reading;
    std::string deviceFile;     // "gong.mp3"
    std::string portName;       // the port a silent device is on (UTF-8); empty: none known
    int handle = 0;             // unusableHandle: the handle the device gave
    uint64_t percent = 0;       // a failed write: how far it got
    std::string portText;       // a port that would not open: serial::describeOpenError's text

    std::string localPath;      // the local file (UTF-8); empty for standard input
    std::string folder;         // folderMissing, destinationUnwritable: the save's folder; empty: the file itself
    bool folderExists = false;  // folderMissing: something not a folder has its name
    std::string systemReason;   // the system's words for an error ("permission denied"); empty: none
    bool reaching = false;      // localUnreadable: the path could not even be looked at
    bool writingFile = false;   // destinationUnwritable of the file itself: its write failed
    std::string mp3Problem;     // notMp3, and localEmpty of a gong: what the MP3 check found
};

/** The status text of `step` ended by `cause`. */
std::string statusText (JobStep step, Cause cause, const StatusDetails& details = {});

/** True for a refusal of a local file for what it holds (an empty list, a
    gong that is no MP3): the front end may offer to write it anyway. */
bool refusedForItsContent (Cause cause);

/** The status of a unit's identification that failed with `cause` (noAnswer,
    cut, answerTooLong, tooSlow, outOfMemory); `details.portName` names the
    port of a silent unit. */
std::string identifyFailedText (Cause cause, const StatusDetails& details);

/** The cause of a port that would not open: its failure's own name. */
Cause portCause (serial::OpenFailure failure);

} // namespace vx40::jobs
