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
//
// Beside each status, the cause the job's result carries (and vx40ctl --json
// and the job log with it): what a script matches on instead of the text.

#include "DeviceSimulator.h"

#include <jobs/Cause.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vx40::test
{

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
    sim::Fault fault;
    const char* status[4];       // by JobUnderTest
    jobs::Cause cause[4];        // likewise
    uint32_t answerDelayMs = 0;  // for the late faults; 0: the simulator's own (1.5 s)

    /** The status, with "{port}" standing for the name the port was opened by.
        "{percent}" stands for how far a cut write got ("57 %"), which depends
        on how much the line had taken when it went: see matches(). */
    std::string statusOf (JobUnderTest job, const std::string& port = {}) const
    {
        std::string text = status[static_cast<int> (job)];
        if (const auto at = text.find ("{port}"); at != std::string::npos)
            text.replace (at, 6, port);
        return text;
    }

    /** True when `shown` is the job's status, "{percent}" any of "0 %" to "100 %". */
    bool matches (JobUnderTest job, const std::string& port, const std::string& shown) const
    {
        const auto expected = statusOf (job, port);
        const auto at = expected.find ("{percent}");

        if (at == std::string::npos)
            return shown == expected;

        const auto before = expected.substr (0, at);
        const auto after = expected.substr (at + 9);

        if (shown.size() < before.size() + after.size() + 3 || shown.compare (0, before.size(), before) != 0
            || shown.compare (shown.size() - after.size(), after.size(), after) != 0)
            return false;

        const auto figure = shown.substr (before.size(), shown.size() - before.size() - after.size());
        const auto digits = figure.size() - 2;

        return figure.compare (digits, 2, " %") == 0 && digits >= 1 && digits <= 3
            && figure.find_first_not_of ("0123456789") == digits && std::stoi (figure.substr (0, digits)) <= 100;
    }

    bool succeeds (JobUnderTest job) const   { return statusOf (job) == successStatus (job); }

    jobs::Cause causeOf (JobUnderTest job) const   { return cause[static_cast<int> (job)]; }
};

/** Every fault of the simulator, with the status each job ends with. */
inline const std::vector<FaultStatuses>& faultStatusTable()
{
    using sim::Fault;
    using C = jobs::Cause;

    static const char* const ready = "Ready";
    static const char* const listWritten = "File written";
    static const char* const gongWritten = "Gong file written";
    static const char* const gongSaved = "Gong file saved";

    static const char* const readFailed = "ERROR: couldn't read file";
    static const char* const readBackFailed = "ERROR: couldn't read the list back to check it";
    static const char* const gongReadFailed = "ERROR: couldn't read gong file";
    static const char* const badNumber = "ERROR: invalid answer from device (number out of range)";
    static const char* const tooLarge = "ERROR: the device announced a file larger than 64 MiB";
    static const char* const otherList = "ERROR: the device holds a different list than was written";

    // The device refused the open, or gave no usable handle: the file is named.
    static const char* const listOpenRefused = "ERROR: couldn't open file: the device refused to open phone_numbers.txt (it answered ERROR)";
    static const char* const handleRefused = "ERROR: couldn't parse handle: the device refused to open phone_numbers.txt (it answered ERROR)";
    static const char* const gongOpenRefused = "ERROR: couldn't open gong file: the device refused to open gong.mp3 (it answered ERROR)";
    static const char* const listHandleZero = "ERROR: couldn't open file: the device answered the open of phone_numbers.txt with handle 0, which is no usable handle";
    static const char* const handleZero = "ERROR: couldn't parse handle: the device answered the open of phone_numbers.txt with handle 0, which is no usable handle";
    static const char* const gongHandleZero = "ERROR: couldn't open gong file: the device answered the open of gong.mp3 with handle 0, which is no usable handle";

    // A write that failed once the device had opened (and emptied) its file says so.
    static const char* const listRefused = "ERROR: couldn't write file: the device refused the data at 0 %; phone_numbers.txt on the device is incomplete until it is written again whole";
    static const char* const gongRefused = "ERROR: couldn't write gong file: the device refused the data at 0 %; gong.mp3 on the device is incomplete until it is written again whole";
    static const char* const listNoConnect = "ERROR: couldn't write file: the device did not take the data (no CONNECT) at 0 %; phone_numbers.txt on the device is incomplete until it is written again whole";
    static const char* const gongNoConnect = "ERROR: couldn't write gong file: the device did not take the data (no CONNECT) at 0 %; gong.mp3 on the device is incomplete until it is written again whole";
    static const char* const listRefusedAfterData = "ERROR: couldn't write file: the device refused the data at 100 %; phone_numbers.txt on the device is incomplete until it is written again whole";
    static const char* const gongRefusedAfterData = "ERROR: couldn't write gong file: the device refused the data at 100 %; gong.mp3 on the device is incomplete until it is written again whole";
    static const char* const listLineLost = "ERROR: couldn't write file: the connection was lost at {percent}; phone_numbers.txt on the device is incomplete until it is written again whole";
    static const char* const gongLineLost = "ERROR: couldn't write gong file: the connection was lost at {percent}; gong.mp3 on the device is incomplete until it is written again whole";

    // Not a byte came back to the open: the port is named, not the file.
    static const char* const openUnanswered = "ERROR: couldn't open file: no answer from the device on {port} (is it the VX40's port?)";
    static const char* const handleUnanswered = "ERROR: couldn't parse handle: no answer from the device on {port} (is it the VX40's port?)";
    static const char* const gongOpenUnanswered = "ERROR: couldn't open gong file: no answer from the device on {port} (is it the VX40's port?)";

    static const std::vector<FaultStatuses> table {
        //                            read list     write list      write gong       save gong
        //                            (the causes below them, in the same order)
        { Fault::none,             { ready,        listWritten,    gongWritten,     gongSaved },
          { C::none, C::none, C::none, C::none } },
        { Fault::silent,           { openUnanswered, handleUnanswered, gongOpenUnanswered, gongOpenUnanswered },
          { C::noAnswer, C::noAnswer, C::noAnswer, C::noAnswer } },
        { Fault::openError,        { listOpenRefused, handleRefused, gongOpenRefused, gongOpenRefused },
          { C::refused, C::refused, C::refused, C::refused } },
        { Fault::readError,        { readFailed,   readBackFailed, gongWritten,     gongReadFailed },
          { C::refused, C::refused, C::none, C::refused } },
        { Fault::writeError,       { ready,        listRefused,    gongRefused,     gongSaved },
          { C::none, C::refused, C::refused, C::none } },
        { Fault::handleZero,       { listHandleZero, handleZero,   gongHandleZero,  gongHandleZero },
          { C::unusableHandle, C::unusableHandle, C::unusableHandle, C::unusableHandle } },
        { Fault::hugeHandle,       { badNumber,    badNumber,      badNumber,       badNumber },
          { C::badAnswer, C::badAnswer, C::badAnswer, C::badAnswer } },
        // A count over 64 MiB is too large wherever it comes, a gong's too.
        { Fault::hugeCount,        { tooLarge,     tooLarge,       gongWritten,     tooLarge },
          { C::deviceFileTooLarge, C::deviceFileTooLarge, C::none, C::deviceFileTooLarge } },
        { Fault::shortData,        { readFailed,   readBackFailed, gongWritten,     gongReadFailed },
          { C::cut, C::cut, C::none, C::cut } },
        { Fault::noConnectOnWrite, { ready,        listNoConnect,  gongNoConnect,   gongSaved },
          { C::none, C::noConnect, C::noConnect, C::none } },
        { Fault::errorAfterData,   { ready,        listRefusedAfterData, gongRefusedAfterData, gongSaved },
          { C::none, C::refused, C::refused, C::none } },
        { Fault::lateAnswers,      { openUnanswered, handleUnanswered, gongOpenUnanswered, gongOpenUnanswered },
          { C::noAnswer, C::noAnswer, C::noAnswer, C::noAnswer } },
        { Fault::noiseLines,       { ready,        listWritten,    gongWritten,     gongSaved },
          { C::none, C::none, C::none, C::none } },
        { Fault::dropMidTransfer,  { readFailed,   listLineLost,   gongLineLost,    gongReadFailed },
          { C::cut, C::cut, C::cut, C::cut } },
        { Fault::lateOpenResult,   { ready,        listWritten,    gongWritten,     gongSaved },
          { C::none, C::none, C::none, C::none } },
        { Fault::lateConnect,      { ready,        listWritten,    gongWritten,     gongSaved },
          { C::none, C::none, C::none, C::none }, 900 },
        { Fault::strayLine,        { ready,        listWritten,    gongWritten,     gongSaved },
          { C::none, C::none, C::none, C::none } },
        { Fault::storesOtherBytes, { ready,        otherList,      gongWritten,     gongSaved },
          { C::none, C::otherBytes, C::none, C::none } },
        { Fault::noFinalOk,        { ready,        listWritten,    gongWritten,     gongSaved },
          { C::none, C::none, C::none, C::none } },
        { Fault::errorAfterReadData, { readFailed, readBackFailed, gongWritten,     gongReadFailed },
          { C::refused, C::refused, C::none, C::refused }, 1000 },
        { Fault::echo,             { ready,        listWritten,    gongWritten,     gongSaved },
          { C::none, C::none, C::none, C::none } },
        { Fault::connectWithoutCount, { ready,     listWritten,    gongWritten,     gongReadFailed },
          { C::none, C::none, C::none, C::noCount } },
        // The file jobs never ask who the unit is: its ERROR to that changes nothing for them.
        { Fault::identityError,    { ready,        listWritten,    gongWritten,     gongSaved },
          { C::none, C::none, C::none, C::none } },
    };

    return table;
}

inline const FaultStatuses& faultStatuses (sim::Fault fault)
{
    for (const auto& row : faultStatusTable())
        if (row.fault == fault)
            return row;

    throw std::logic_error (std::string ("no row for the fault ") + sim::faultName (fault));
}

} // namespace vx40::test
