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
#include "FileFate.h"

#include <serial/SerialPort.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
    saveReport,     // writing a fit-out report (localPath: where; problem: the report writer's words)

    // The jobs on a unit as a whole, made of the steps above: each says in
    // its own words where it ended, and a failed step's text follows
    // (unitStepText).
    identifyUnit,   // asking the unit who it is
    applyUnit,      // writing a bundle to a unit
    checkUnit,      // comparing a unit with a bundle
    readUnit,       // reading a unit into a bundle
    saveUnit,       // writing the bundle a unit was read into (localPath: the bundle; systemReason: what went wrong)
    makeUnit        // making a bundle from local files (makeProblem: what is wrong with them)
};

/** Where a device step ended: at the open of its port or its device file, or moving its bytes. */
enum class Stage
{
    openingPort,    // the status is the port layer's text (StatusDetails::portText)
    opening,
    reading,
    writing     // the device had opened its file for writing, which empties it
};

/** What is wrong with the makings of a bundle from files (JobStep::makeUnit). */
enum class MakeProblem
{
    none,
    modelEmpty,          // no model named
    modelNotText,        // a model with control characters, or not UTF-8
    noFile,              // no list, no gong and no second gong
    listNotText,         // the list (deviceFile) is not UTF-8 text or holds a NUL byte
    listWithoutNumber,   // the list (deviceFile) holds no number
    gongNotMp3           // the gong (deviceFile) fails the MP3 check (mp3Problem)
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

    std::string localPath;      // the local file (UTF-8); empty for standard input; a gong saved: where it went
    std::string folder;         // folderMissing, destinationUnwritable: the save's folder; empty: the file itself
    bool folderExists = false;  // folderMissing: something not a folder has its name
    std::string systemReason;   // the system's words for an error ("permission denied"); empty: none
    bool reaching = false;      // localUnreadable: the path could not even be looked at
    bool writingFile = false;   // destinationUnwritable of the file itself: its write failed
    std::string mp3Problem;     // notMp3, and localEmpty of a gong: what the MP3 check found

    // A unit job's.
    std::vector<FileAndFate> files;           // its files and what became of them, in the bundle's order
    bool dryRun = false;        // an apply that wrote nothing, by request
    std::optional<std::string> unitModel;     // modelMismatch, modelUnknown: the unit's model, if it said one
    std::optional<std::string> bundleModel;   // ... and the bundle's, if it names one
    MakeProblem makeProblem = MakeProblem::none;   // makeUnit: what is wrong with the files or the model
                                                   // (a bundle made: localPath and bundleModel)
    std::string problem;        // saveBundleFile: what the bundle's writer found wrong
};

/** What a failed step's status was made from, as its result keeps it: the
    job made of such steps says where it ended and then that step's words. */
struct StatusMade
{
    JobStep step = JobStep::readList;
    Cause cause = Cause::none;
    StatusDetails details = {};
};

/** A fate in words for a person, as the window's rows, vx40ctl's lines and
    the unit jobs' statuses put it after the file's name: "written and
    checked", "not reached", ... */
const char* fileFateWords (FileFate fate);

/** The status text of `step` ended by `cause`. */
std::string statusText (JobStep step, Cause cause, const StatusDetails& details = {});

/** A bundle's making refused, in words after the job's start: "the model is
    empty", "gong.mp3 does not look like an MP3 file (...)". */
std::string makeProblemWords (MakeProblem problem, const StatusDetails& details = {});

/** True for a refusal of a local file for what it holds (an empty list, a
    gong that is no MP3): the front end may offer to write it anyway. */
bool refusedForItsContent (Cause cause);

/** The status of a unit job (applyUnit, checkUnit, readUnit) that ended in
    one of its steps: at `deviceFile`, or before any file (empty) in its
    identification. "ERROR: couldn't apply the unit: gong.mp3: couldn't write
    gong file: ...", "Cancelled: unit not applied whole: gong.mp3: Cancelled: ...". */
std::string unitStepText (JobStep unitJob, const std::string& deviceFile, const StatusMade& failedStep);

/** An apply stopped while it waited to try the unit again: its last try's status after the stop's words. */
std::string stoppedBeforeRetryText (const std::string& lastTryStatus);

/** A bundle refused before any unit was asked, `why` its check's words: the
    status "ERROR: why", or with the bundle's file name (the window's status
    line) "ERROR: site-a.vx40unit cannot be applied: why". */
std::string bundleRefusedText (const std::string& why, const std::string& bundleName = {});

/** The same without the mark, for a box that says it: "site-a.vx40unit cannot be applied: why". */
std::string bundleRefusedWords (const std::string& why, const std::string& bundleName);

/** The status of a device file name that protocol::isValidDeviceFileName refuses. */
extern const char* const invalidDeviceFileNameStatus;

/** The cause of a port that would not open: its failure's own name. */
Cause portCause (serial::OpenFailure failure);

} // namespace vx40::jobs
