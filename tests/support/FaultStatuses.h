#pragma once

// What each misbehaviour of the simulated device does to each of the four
// jobs: the exact status the operator reads. Kept once, here: the jobs tests
// and the window's fault matrix check against the same table.
//
// A fault that leaves a job's answers intact (an ERROR to reads does not touch
// a gong write) lets it succeed. A list write reads the list back, so faults of
// reads fail it too. A device that is late but within the program's patience
// works; one that is later than that fails at the open. A read whose bytes all
// came as counted needs no final OK, but an ERROR after them (within 2 s, here
// 1 s) fails it; a read without a count works for the list, not for a gong,
// whose length it cannot tell.

#include "DeviceSimulator.h"

#include <stdexcept>
#include <string>
#include <vector>

enum class JobUnderTest { readList, writeList, writeGong, saveGong };

constexpr JobUnderTest allJobsUnderTest[] = { JobUnderTest::readList, JobUnderTest::writeList, JobUnderTest::writeGong, JobUnderTest::saveGong };

inline const char* jobUnderTestName (JobUnderTest job)
{
    switch (job)
    {
        case JobUnderTest::readList:  return "read list";
        case JobUnderTest::writeList: return "write list";
        case JobUnderTest::writeGong: return "write gong";
        case JobUnderTest::saveGong:  return "save gong";
    }
    return "?";
}

/** The status of a job that worked. */
inline const char* successStatus (JobUnderTest job)
{
    switch (job)
    {
        case JobUnderTest::readList:  return "Ready";
        case JobUnderTest::writeList: return "File written";
        case JobUnderTest::writeGong: return "Gong file written";
        case JobUnderTest::saveGong:  return "Gong file saved";
    }
    return "?";
}

struct FaultStatuses
{
    vx40sim::Fault fault;
    const char* status[4];       // by JobUnderTest
    uint32_t answerDelayMs = 0;  // for the late faults; 0: the simulator's own (1.5 s)

    /** The status, with "{port}" standing for the name the port was opened by. */
    std::string statusOf (JobUnderTest job, const std::string& port = {}) const
    {
        std::string text = status[static_cast<int> (job)];
        if (const auto at = text.find ("{port}"); at != std::string::npos)
            text.replace (at, 6, port);
        return text;
    }

    bool succeeds (JobUnderTest job) const   { return statusOf (job) == successStatus (job); }
};

/** Every fault of the simulator, with the status each job ends with. */
inline const std::vector<FaultStatuses>& faultStatusTable()
{
    using vx40sim::Fault;

    static const char* const ready = "Ready";
    static const char* const listWritten = "File written";
    static const char* const gongWritten = "Gong file written";
    static const char* const gongSaved = "Gong file saved";

    static const char* const openFailed = "ERROR: couldn't open file";
    static const char* const handleFailed = "ERROR: couldn't parse handle";
    static const char* const gongOpenFailed = "ERROR: couldn't open gong file";
    static const char* const readFailed = "ERROR: couldn't read file";
    static const char* const writeFailed = "ERROR: couldn't write file";
    static const char* const readBackFailed = "ERROR: couldn't read the list back to check it";
    static const char* const gongReadFailed = "ERROR: couldn't read gong file";
    static const char* const gongWriteFailed = "ERROR: couldn't write gong file";
    static const char* const badNumber = "ERROR: invalid answer from device (number out of range)";
    static const char* const tooLarge = "ERROR: the device announced a file larger than 64 MiB";
    static const char* const otherList = "ERROR: the device holds a different list than was written";

    // Not a byte came back to the open: the port is named, not the file.
    static const char* const openUnanswered = "ERROR: couldn't open file: no answer from the device on {port} (is it the VX40's port?)";
    static const char* const handleUnanswered = "ERROR: couldn't parse handle: no answer from the device on {port} (is it the VX40's port?)";
    static const char* const gongOpenUnanswered = "ERROR: couldn't open gong file: no answer from the device on {port} (is it the VX40's port?)";

    static const std::vector<FaultStatuses> table {
        //                            read list     write list      write gong       save gong
        { Fault::none,             { ready,        listWritten,    gongWritten,     gongSaved } },
        { Fault::silent,           { openUnanswered, handleUnanswered, gongOpenUnanswered, gongOpenUnanswered } },
        { Fault::openError,        { openFailed,   handleFailed,   gongOpenFailed,  gongOpenFailed } },
        { Fault::readError,        { readFailed,   readBackFailed, gongWritten,     gongReadFailed } },
        { Fault::writeError,       { ready,        writeFailed,    gongWriteFailed, gongSaved } },
        { Fault::handleZero,       { openFailed,   handleFailed,   gongOpenFailed,  gongOpenFailed } },
        { Fault::hugeHandle,       { badNumber,    badNumber,      badNumber,       badNumber } },
        { Fault::hugeCount,        { tooLarge,     tooLarge,       gongWritten,     badNumber } },
        { Fault::shortData,        { readFailed,   readBackFailed, gongWritten,     gongReadFailed } },
        { Fault::noConnectOnWrite, { ready,        writeFailed,    gongWriteFailed, gongSaved } },
        { Fault::errorAfterData,   { ready,        writeFailed,    gongWriteFailed, gongSaved } },
        { Fault::lateAnswers,      { openUnanswered, handleUnanswered, gongOpenUnanswered, gongOpenUnanswered } },
        { Fault::noiseLines,       { ready,        listWritten,    gongWritten,     gongSaved } },
        { Fault::dropMidTransfer,  { readFailed,   writeFailed,    gongWriteFailed, gongReadFailed } },
        { Fault::lateOpenResult,   { ready,        listWritten,    gongWritten,     gongSaved } },
        { Fault::lateConnect,      { ready,        listWritten,    gongWritten,     gongSaved }, 900 },
        { Fault::strayLine,        { ready,        listWritten,    gongWritten,     gongSaved } },
        { Fault::storesOtherBytes, { ready,        otherList,      gongWritten,     gongSaved } },
        { Fault::noFinalOk,        { ready,        listWritten,    gongWritten,     gongSaved } },
        { Fault::errorAfterReadData, { readFailed, readBackFailed, gongWritten,     gongReadFailed }, 1000 },
        { Fault::echo,             { ready,        listWritten,    gongWritten,     gongSaved } },
        { Fault::connectWithoutCount, { ready,     listWritten,    gongWritten,     gongReadFailed } },
    };

    return table;
}

inline const FaultStatuses& faultStatuses (vx40sim::Fault fault)
{
    for (const auto& row : faultStatusTable())
        if (row.fault == fault)
            return row;

    throw std::logic_error (std::string ("no row for the fault ") + vx40sim::faultName (fault));
}
