// The four device jobs against the simulator: the exact bytes and status
// texts, progress, cancellation, and what a failure leaves behind.

#include <jobs/DeviceJobs.h>

#include <jobs/GongFromFile.h>
#include "Eventually.h"
#include "FaultStatuses.h"
#include "ScriptedPseudoTerminal.h"
#include "SimulatorOnPseudoTerminal.h"

#include "DeviceConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <new>
#include <thread>

namespace vx40::test
{

using sim::Fault;
using namespace vx40::jobs;

namespace
{
    // With 8N1 each byte takes ten bits on the line (start, eight data, stop), so 115200 / 10 =
    // 11520 bytes a second.
    constexpr uint32_t lineRate = 11520;   // 115200 baud, 8N1

    /** Every progress report and phase of a job, in order. */
    struct ProgressLog
    {
        std::vector<std::pair<uint64_t, uint64_t>> reports;
        // The count doubles as the index of the phase's first report: a phase announced after 12
        // reports is stored with 12, and reports[12] is the first that belongs to it.
        std::vector<std::pair<Phase, std::size_t>> phases;   // each with the number of reports before it

        // Both callbacks hold a pointer to this log, so the log must stay where it is and outlive
        // the job that gets the monitor.
        JobMonitor monitor()
        {
            JobMonitor m;
            m.onProgress = [this] (uint64_t done, uint64_t expected) { reports.emplace_back (done, expected); };
            m.onPhase = [this] (Phase phase) { phases.emplace_back (phase, reports.size()); };
            return m;
        }

        /** Each phase's progress runs from where it starts up to `total`, of `total`. */
        void expectRisingTo (uint64_t total) const
        {
            // An empty log stops the check here, so a job that never reported can't pass by having
            // nothing to compare.
            ASSERT_FALSE (reports.empty());
            // Holds the borders between phases: 0 for the transfer that runs before any phase is
            // announced, then each phase's first report, then the end. With 18 reports and one
            // phase announced after 10, it becomes { 0, 10, 18 }, which gives the ranges 0 to 9
            // and 10 to 17.
            std::vector<std::size_t> starts { 0 };
            for (const auto& phase : phases)
                starts.push_back (phase.second);
            starts.push_back (reports.size());

            for (std::size_t p = 0; p + 1 < starts.size(); ++p)
            {
                SCOPED_TRACE ("phase " + std::to_string (p));
                // Besides demanding a report from each phase, this keeps the index starts[p + 1] -
                // 1 below inside the phase; an empty range would make it point at the phase
                // before, or wrap around at 0.
                ASSERT_LT (starts[p], starts[p + 1]) << "every phase reports progress";
                // Starts again at 0 for each phase, because a read-back counts the same file from
                // the beginning. Within a phase a repeated value is accepted, a smaller one is
                // not.
                uint64_t last = 0;

                for (auto i = starts[p]; i < starts[p + 1]; ++i)
                {
                    const auto [done, expected] = reports[i];
                    EXPECT_EQ (expected, total);
                    EXPECT_LE (done, total) << "never past the total";
                    EXPECT_GE (done, last) << "never backwards";
                    last = done;
                }

                EXPECT_EQ (reports[starts[p + 1] - 1].first, total) << "ends at the total";
            }
        }
    };

    // Adds whole lines until the list has at least `size` bytes, so it usually comes out a little
    // longer. For 3000, the 15-byte heading and 187 lines of 16 bytes make 3007; the index in each
    // number keeps the lines distinct, so lost or swapped lines show up in a comparison.
    std::string listFile (size_t size)
    {
        std::string list = "# Night shift\r\n";
        for (int i = 0; list.size() < size; ++i)
            list += "+49 30 " + std::to_string (1000000 + i) + "\r\n";
        return list;
    }
}

TEST (DeviceJobs, EveryJobMovesTheExactBytesWithRisingProgress)
{
    // The paced line makes the transfers last long enough to report progress on the way: the
    // 24000-byte gong below takes about two seconds.
    SimulatorOnPseudoTerminal device (lineRate);
    const auto port = device.portName();

    // The list comes back as the device holds it, CR LF and all.
    const auto list = listFile (3000);
    // The empty line in front and the blanks at the end are there to catch a job that trims or
    // tidies the list; all 3013 bytes have to come back.
    device.putFile ("phone_numbers.txt", "\r\n" + list + "  \r\n");
    {
        ProgressLog progress;
        const auto job = readPhoneList (port, defaultPhoneListFile, progress.monitor());
        ASSERT_TRUE (job.succeeded()) << job.status;
        EXPECT_EQ (job.status, "Ready");
        EXPECT_EQ (job.data, "\r\n" + list + "  \r\n");
        progress.expectRisingTo (job.data.size());
    }
    {
        ProgressLog progress;
        // The file name differs from the default, which shows that the job writes to the name it
        // is given and leaves the list read above alone.
        const auto job = writePhoneList (port, "backup.txt", DeviceBytes { list }, progress.monitor());
        EXPECT_EQ (job.status, "File written");
        EXPECT_EQ (device.file ("backup.txt"), list);
        progress.expectRisingTo (list.size());
    }

    const auto gong = binaryTestData (24000, 5);
    const auto local = device.scratchPath ("local gong.mp3");
    std::ofstream (local, std::ios::binary) << gong;

    // After both rounds the two gong files on the device hold the same 24000 bytes. The save at
    // the end of the test relies on the first one still being there.
    for (const auto slot : { GongSlot::first, GongSlot::second })
    {
        ProgressLog progress;
        const auto job = writeGongFromFile (port, slot, local.string(), progress.monitor());
        EXPECT_EQ (job.status, "Gong file written");
        EXPECT_EQ (device.file (gongDeviceFile (slot)), gong);
        progress.expectRisingTo (gong.size());
    }

    // Shortening only the second gong makes the two slots differ, so a read from the wrong slot
    // would return 24000 bytes instead of 15000.
    device.putFile ("gongR.mp3", gong.substr (0, 15000));
    {
        ProgressLog progress;
        const auto job = readGong (port, GongSlot::second, progress.monitor());
        ASSERT_TRUE (job.succeeded()) << job.status;
        EXPECT_EQ (job.data, gong.substr (0, 15000));
        progress.expectRisingTo (15000);
        // The number after the comma is the open mode: the jobs open with 2 to read and with 1 to
        // write.
        EXPECT_TRUE (device.received ("AT+FSOPEN=gongR.mp3,2"));
    }

    const auto saved = device.scratchPath ("saved.mp3");
    // The target already exists with other content, so the save has to replace the whole file;
    // text left over or appended to would break the comparison.
    std::ofstream (saved) << "an older file";
    EXPECT_EQ (saveGong (port, GongSlot::first, saved.string()).status, "Gong file saved");
    EXPECT_EQ (fileContents (saved), gong);

    EXPECT_EQ (device.simulator.openFileCount(), 0);
}

// Each case runs one job against a fresh device with one fault set, then checks the outcome, the
// status text, the cause, whether a close was sent, and that neither data nor a local file is left
// over.
TEST (DeviceJobs, FailuresGiveTheirExactStatusAndCloseWhatWasOpened)
{
    struct Case
    {
        const char* name;
        Fault fault;
        JobUnderTest job;
        // Takes the device as an argument because the port name and the scratch paths are known
        // only once the case's own device exists.
        std::function<JobResult (SimulatorOnPseudoTerminal&)> run;
        Outcome outcome;
        // True when the job got a usable handle and so owes the device a close. False is checked
        // as strictly: no close command may have been sent at all.
        bool opened;
        std::string status {};   // empty: the shared fault table's
        std::optional<Cause> cause {};   // likewise
    };

    const auto readList = [] (SimulatorOnPseudoTerminal& d) { return readPhoneList (d.portName(), defaultPhoneListFile); };
    const auto writeList = [] (SimulatorOnPseudoTerminal& d) { return writePhoneList (d.portName(), defaultPhoneListFile, DeviceBytes { "+49 40 1\n" }); };
    const auto writeFirstGong = [] (SimulatorOnPseudoTerminal& d)
    {
        // The stream is a temporary that ends with this statement, so the four bytes are written
        // and the file is closed before the job opens it.
        std::ofstream (d.scratchPath ("g.mp3"), std::ios::binary) << "ID3\x04";
        return writeGongFromFile (d.portName(), GongSlot::first, d.scratchPath ("g.mp3").string());
    };
    const auto saveFirstGong = [] (SimulatorOnPseudoTerminal& d) { return saveGong (d.portName(), GongSlot::first, d.scratchPath ("s.mp3").string()); };

    // The first three cases set no fault, because the input itself is wrong, so they carry their
    // own status and cause. A handle of 0 counts as a failed open, hence no close there, while a
    // missing CONNECT comes after a good open and does need one.
    const Case cases[] = {
        { "no port", Fault::none, JobUnderTest::readList, [] (SimulatorOnPseudoTerminal&) { return readPhoneList (L"", defaultPhoneListFile); },
          Outcome::portFailed, false, "[ERROR]:Error opening serial port", Cause::other },
        { "unplugged port", Fault::none, JobUnderTest::saveGong,
          [] (SimulatorOnPseudoTerminal& d) { return saveGong (L"/dev/ttyUSB-unplugged", GongSlot::first, d.scratchPath ("s.mp3").string()); },
          Outcome::portFailed, false, "[ERROR]:Specified port does not exist", Cause::notFound },
        { "bad file name", Fault::none, JobUnderTest::readList, [] (SimulatorOnPseudoTerminal& d) { return readPhoneList (d.portName(), "x,1"); },
          Outcome::invalidInput, false, "ERROR: invalid file name (it must not be empty or hold control characters or ',')",
          Cause::invalidFileName },
        { "read refused", Fault::openError, JobUnderTest::readList, readList, Outcome::openFailed, false },
        { "write refused", Fault::openError, JobUnderTest::writeList, writeList, Outcome::openFailed, false },
        { "read ERROR", Fault::readError, JobUnderTest::readList, readList, Outcome::transferFailed, true },
        { "cut list", Fault::shortData, JobUnderTest::readList, readList, Outcome::transferFailed, true },
        { "list ERROR after text", Fault::errorAfterData, JobUnderTest::writeList, writeList, Outcome::transferFailed, true },
        { "gong handle 0", Fault::handleZero, JobUnderTest::writeGong, writeFirstGong, Outcome::openFailed, false },
        { "gong no CONNECT", Fault::noConnectOnWrite, JobUnderTest::writeGong, writeFirstGong, Outcome::transferFailed, true },
        { "cut gong", Fault::shortData, JobUnderTest::saveGong, saveFirstGong, Outcome::transferFailed, true },
        { "huge count", Fault::hugeCount, JobUnderTest::saveGong, saveFirstGong, Outcome::tooLarge, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SimulatorOnPseudoTerminal device;
        device.putFile ("phone_numbers.txt", "+49 30 1\r\n");
        device.putFile ("gong.mp3", binaryTestData (3000));
        device.simulator.setFault (c.fault);

        const auto job = c.run (device);

        EXPECT_EQ (job.outcome, c.outcome);
        // linkPath is passed along so that the expected text can depend on the port of this run.
        EXPECT_EQ (job.status, c.status.empty() ? faultStatuses (c.fault).statusOf (c.job, device.simulator.linkPath()) : c.status);
        // Comparing the names instead of the enum values makes a failure print readable causes.
        EXPECT_STREQ (causeName (job.cause), causeName (c.cause.value_or (faultStatuses (c.fault).causeOf (c.job))));
        EXPECT_TRUE (job.data.empty()) << "a failed job hands out no data";
        EXPECT_EQ (device.receivedAnyStartingWith ("AT+FSCLOSE="), c.opened);
        EXPECT_FALSE (std::filesystem::exists (device.scratchPath ("s.mp3"))) << "no local file from a failed save";

        // The list write is left out because it can fail after the device has already taken new
        // text, as in the case with ERROR after the text. The other jobs have no business touching
        // the list.
        if (c.job != JobUnderTest::writeList)
        {
            EXPECT_EQ (device.file ("phone_numbers.txt"), "+49 30 1\r\n");
        }
    }
}

TEST (DeviceJobs, TheSharedFaultTableNamesEveryFaultOnce)
{
    // The window's fault matrix runs every row of it: a fault missing here
    // would go untried.
    std::vector<Fault> inTable;
    for (const auto& row : faultStatusTable())
        inTable.push_back (row.fault);

    auto all = sim::allFaults();
    // Sorting makes the order of the rows irrelevant while repeats still count: a fault listed
    // twice makes inTable longer than the full list and fails just like a missing one.
    std::sort (inTable.begin(), inTable.end());
    std::sort (all.begin(), all.end());
    EXPECT_EQ (inTable, all);
}

TEST (DeviceJobs, ACancelledReadStopsAndStillClosesTheDeviceFile)
{
    SimulatorOnPseudoTerminal device (lineRate);
    // At the line rate 60000 bytes take about five seconds, which leaves plenty of file to come
    // when the cancel is raised shortly after 5000.
    device.putFile ("gong.mp3", binaryTestData (60000));
    const auto saved = device.scratchPath ("saved.mp3");

    std::atomic<bool> cancel { false };
    uint64_t lastDone = 0;
    // The progress callback raises the flag and the job sees it through the pointer, so the stop
    // always comes in the middle of the transfer and needs no timer. lastDone keeps the final
    // report, to show that the transfer did not simply run to its end.
    JobMonitor monitor { [&] (uint64_t done, uint64_t) { lastDone = done; if (done > 5000) cancel = true; }, &cancel };

    const auto job = saveGong (device.portName(), GongSlot::first, saved.string(), monitor);

    EXPECT_EQ (job.outcome, Outcome::cancelled);
    EXPECT_EQ (job.status, "Cancelled: gong file not read");
    EXPECT_LT (lastDone, 60000u) << "the read stopped before the end";
    // The job can return before the simulator has handled the close command, so this check and the
    // next wait for the result instead of looking once. The handle is 1 because this is the
    // device's first open.
    EXPECT_TRUE (eventually ([&] { return device.received ("AT+FSCLOSE=1"); }));
    EXPECT_TRUE (eventually ([&] { return device.simulator.openFileCount() == 0; }));
    EXPECT_FALSE (std::filesystem::exists (saved)) << "nothing is saved from a cancelled read";

    DeviceConnection again (device.portName());   // the port is free again
}

TEST (DeviceJobs, RunningOutOfMemoryMidTransferIsAnErrorNotACrash)
{
    // Memory that runs out anywhere in a job (here: while the data arrives)
    // ends it with a status; the guard closes the device file, the driver the port.
    SimulatorOnPseudoTerminal device (lineRate);
    device.putFile ("gong.mp3", binaryTestData (20000));

    JobMonitor monitor;
    // The exception leaves the callback in the middle of the job's own transfer, past 3000 of
    // 20000 bytes, with the device file open. The job has to turn it into an outcome and may not
    // let it pass on to the caller.
    monitor.onProgress = [] (uint64_t done, uint64_t) { if (done > 3000) throw std::bad_alloc(); };
    const auto job = readGong (device.portName(), GongSlot::first, monitor);

    EXPECT_EQ (job.outcome, Outcome::outOfMemory);
    // rfind with position 0 can match only at the very start, so this tests for a prefix; the rest
    // of the text is left open.
    EXPECT_EQ (job.status.rfind ("ERROR: ", 0), 0u) << job.status;
    EXPECT_TRUE (eventually ([&] { return device.received ("AT+FSCLOSE=1"); }));
    DeviceConnection again (device.portName());
}

TEST (DeviceJobs, AnAnnouncedSizeOverTheLimitIsRefusedBeforeAnythingIsAllocated)
{
    // A garbled or hostile count that still fits into an int: the read stops at
    // the CONNECT line, and the device file is closed as usual.
    for (const bool gong : { true, false })
    {
        SCOPED_TRACE (gong ? "gong" : "phone list");
        // The script picks its answer by how the command begins. Whatever is neither an open nor a
        // read, the close included, is answered with a plain OK.
        ScriptedPseudoTerminal device ([] (const std::string& command) -> std::vector<AnswerStep>
        {
            if (command.rfind ("AT+FSOPEN=", 0) == 0)
                return { { 0, "\r\n+FSOPEN: 1\r\n\r\nOK\r\n" } };
            // 64 MiB is 64 * 1024 * 1024 = 67108864 bytes, so this count is the smallest one over
            // the limit. Only three bytes follow it, so a job that went on to read the file would
            // never get what was announced.
            if (command.rfind ("AT+FSREAD=", 0) == 0)
                return { { 0, "\r\nCONNECT 67108865\r\nID3" } };
            return { { 0, "\r\nOK\r\n" } };
        });

        const auto job = gong ? readGong (device.portName(), GongSlot::first)
                              : readPhoneList (device.portName(), defaultPhoneListFile);

        EXPECT_EQ (job.outcome, Outcome::tooLarge);
        EXPECT_EQ (job.status, "ERROR: the device announced a file larger than 64 MiB");
        EXPECT_TRUE (job.data.empty());
        // The close has to be the last command and has to name the handle 1 that the script gave
        // out, so nothing more is sent to the device after the refusal.
        EXPECT_TRUE (eventually ([&] { const auto log = device.commands(); return ! log.empty() && log.back() == "AT+FSCLOSE=1"; }));
    }
}

TEST (DeviceJobs, AListWriteCountsOnlyWhenTheDeviceGivesTheSameListBack)
{
    struct Case { const char* name; Fault fault; Outcome outcome; std::string status; };

    // All three cases accept the write itself; they differ in what the read-back yields. A
    // different list and a list that can't be read back are separate outcomes, because only the
    // first proves that the device holds something else.
    const Case cases[] = {
        { "stored as sent", Fault::none, Outcome::succeeded, "File written" },
        { "stored with a byte changed", Fault::storesOtherBytes, Outcome::verifyFailed,
          "ERROR: the device holds a different list than was written" },
        { "written, but the read-back is refused", Fault::readError, Outcome::transferFailed,
          "ERROR: couldn't read the list back to check it" },
    };

    const std::string list = "+49 30 1234567\r\n# Night shift\r\n+49 40 7654321\r\n";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SimulatorOnPseudoTerminal device;
        device.simulator.setFault (c.fault);

        const auto job = writePhoneList (device.portName(), defaultPhoneListFile, DeviceBytes { list });

        EXPECT_EQ (job.outcome, c.outcome);
        EXPECT_EQ (job.status, c.status);
        // The whole conversation is compared, order included. The write announces the size in
        // bytes, here 47, and the read-back opens the file anew, gets handle 2 and must read and
        // close that one, not 1. The sequence is the same when the read is refused, so the second
        // close is owed then too.
        EXPECT_EQ (device.commands(), (std::vector<std::string> {
                       "AT+FSOPEN=phone_numbers.txt,1", "AT+FSWRITE=1," + std::to_string (list.size()), "AT+FSCLOSE=1",
                       "AT+FSOPEN=phone_numbers.txt,2", "AT+FSREAD=2", "AT+FSCLOSE=2" }))
            << "written, closed, then read back and closed";
        EXPECT_EQ (device.simulator.openFileCount(), 0);
    }
}

TEST (DeviceJobs, AGongWriteWithItsCheckCountsOnlyWhenTheDeviceGivesTheSameGongBack)
{
    struct Case { const char* name; Fault fault; Outcome outcome; std::string status; };

    const Case cases[] = {
        { "stored as sent", Fault::none, Outcome::succeeded, "Gong file written and checked" },
        { "stored with a byte changed", Fault::storesOtherBytes, Outcome::verifyFailed,
          "ERROR: the device holds a different gong than was written" },
        { "written, but the read-back is refused", Fault::readError, Outcome::transferFailed,
          "ERROR: couldn't read the gong back to check it" },
    };

    const auto gong = binaryTestData (9000, 7);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SimulatorOnPseudoTerminal device (lineRate);
        const auto local = device.scratchPath ("gong to check.mp3");
        std::ofstream (local, std::ios::binary) << gong;
        device.simulator.setFault (c.fault);

        ProgressLog progress;
        // GongCheck::readBack is what asks for the second pass over the file. Without it the job
        // ends after the write with the shorter status \"Gong file written\".
        const auto job = writeGongFromFile (device.portName(), GongSlot::second, local.string(), progress.monitor(), GongCheck::readBack);

        EXPECT_EQ (job.outcome, c.outcome);
        EXPECT_EQ (job.status, c.status);
        EXPECT_EQ (device.commands(), (std::vector<std::string> {
                       "AT+FSOPEN=gongR.mp3,1", "AT+FSWRITE=1," + std::to_string (gong.size()), "AT+FSCLOSE=1",
                       "AT+FSOPEN=gongR.mp3,2", "AT+FSREAD=2", "AT+FSCLOSE=2" }))
            << "written, closed, then read back and closed";
        EXPECT_EQ (device.simulator.openFileCount(), 0);

        // The written gong is read back in every case: the check is announced
        // once the write has come to the whole file, and runs over the file again.
        ASSERT_EQ (progress.phases.size(), 1u);
        // The assertion above ends the test when no phase was announced, since indexing an empty
        // vector is undefined.
        EXPECT_EQ (progress.phases[0].first, Phase::checking);
        // The read-back moves the gong a second time, but the count stays at 9000, not 18000, and
        // it stays there when the check fails too.
        EXPECT_EQ (job.fileBytes, gong.size());

        // A refused read brings no data, so the checking phase has no reports and expectRisingTo
        // would fail on its empty range. For that case only the end of the write is looked at.
        if (c.fault != Fault::readError)
            progress.expectRisingTo (gong.size());
        else
        {
            // The count is unsigned, so at 0 the subtraction in the next line would wrap around
            // and index far outside the reports.
            ASSERT_GT (progress.phases[0].second, 0u);
            EXPECT_EQ (progress.reports[progress.phases[0].second - 1].first, gong.size());
        }
    }
}

// Runs each job against each row of the table, with a new device and new files for every pair, so
// that nothing a fault leaves behind reaches the next pair.
TEST (DeviceJobs, EveryRowOfTheSharedFaultTableIsWhatEachJobEndsWith)
{
    // The jobs on their own against every misbehaviour (the window's fault
    // matrix runs the same table through the window): the exact status, and a
    // success only with the bytes moved whole.
    const std::string list = "\r\n+49 30 1234567\r\n# Night shift\r\n+49 40 7654321\r\n";
    // Bare LF and a last line without an end: a job that converted line ends or added a missing
    // one would store other bytes than these.
    const std::string newList = "+49 89 5550000\n# typed, not yet written";
    const auto deviceGong = binaryTestData (5000, 1);
    // Differs from the device's gong in length as well as content, so a write that never reached
    // the file can't be mistaken for a good one.
    const auto localGong = binaryTestData (7000, 2);

    for (const auto& row : faultStatusTable())
    {
        for (const auto job : allJobsUnderTest)
        {
            SCOPED_TRACE (std::string (sim::faultName (row.fault)) + " / " + jobUnderTestName (job));
            SimulatorOnPseudoTerminal device;
            device.putFile ("phone_numbers.txt", list);
            device.putFile ("gong.mp3", deviceGong);
            const auto local = device.scratchPath ("local.mp3");
            std::ofstream (local, std::ios::binary) << localGong;
            const auto saved = device.scratchPath ("saved.mp3");

            // A row with 0 leaves the simulator's own delay as it is.
            if (row.answerDelayMs != 0)
                device.simulator.setAnswerDelayMs (row.answerDelayMs);
            device.simulator.setFault (row.fault);

            const auto port = device.portName();
            JobResult result;

            switch (job)
            {
                case JobUnderTest::readList:  result = readPhoneList (port, defaultPhoneListFile); break;
                case JobUnderTest::writeList: result = writePhoneList (port, defaultPhoneListFile, DeviceBytes { newList }); break;
                case JobUnderTest::writeGong: result = writeGongFromFile (port, GongSlot::first, local.string()); break;
                case JobUnderTest::saveGong:  result = saveGong (port, GongSlot::first, saved.string()); break;
            }

            // matches decides; statusOf only supplies the expected text for the message when it
            // fails.
            EXPECT_TRUE (row.matches (job, device.simulator.linkPath(), result.status))
                << result.status << "\n    expected: " << row.statusOf (job, device.simulator.linkPath());
            EXPECT_STREQ (causeName (result.cause), causeName (row.causeOf (job)));

            // Success is asked for per job, because a fault that stops one job may leave another
            // untouched: a device that stores other bytes does no harm to a read.
            if (row.succeeds (job))
            {
                switch (job)
                {
                    case JobUnderTest::readList:  EXPECT_EQ (result.data, list); break;
                    case JobUnderTest::writeList: EXPECT_EQ (device.file ("phone_numbers.txt"), newList); break;
                    case JobUnderTest::saveGong:  EXPECT_EQ (fileContents (saved), deviceGong); break;
                    case JobUnderTest::writeGong:
                        // A gong write is not read back: a device that stores other bytes goes unnoticed.
                        if (row.fault != Fault::storesOtherBytes)
                        {
                            EXPECT_EQ (device.file ("gong.mp3"), localGong);
                        }
                        break;
                }
            }
            else
            {
                EXPECT_TRUE (result.data.empty()) << "a failed job hands out no data";
                EXPECT_FALSE (std::filesystem::exists (saved)) << "no local file from a failed save";

                // A failed list write may already have replaced the list, so its content is
                // checked only after the other jobs.
                if (job != JobUnderTest::writeList)
                {
                    EXPECT_EQ (device.file ("phone_numbers.txt"), list);
                }
            }

            // (A late open answer names a handle only after the job has given up
            // on it; a dropped line takes the close with it.)
            if (row.fault != Fault::lateAnswers && row.fault != Fault::dropMidTransfer)
            {
                // Waits, since the simulator may still be handling the last close when the job
                // returns.
                EXPECT_TRUE (eventually ([&] { return device.simulator.openFileCount() == 0; })) << "every opened device file was closed";
            }
        }
    }
}

TEST (DeviceJobs, AListWrittenIsReadBackByteForByteHoweverTheDeviceFramesTheRead)
{
    // The list job compares what it reads back with what it wrote: "File
    // written" means the device gave back these very bytes. A read answered
    // "CONNECT" without a count ends before the line end that frames its OK.
    const std::string lists[] = {
        "+49 30 1234567\r\n# OK to call after 9\r\n+49 40 7654321\r\n",   // CR LF inside and at the end
        "+49 30 1234567\r\n+49 40 7654321",                                 // no line end at the end
        "+49 30 1234567\n# Night shift\n",
        "# K\xc3\xb6ln office\r",
        "\r\n",
        "",
    };

    for (const auto fault : { Fault::none, Fault::connectWithoutCount, Fault::echo })
    {
        SimulatorOnPseudoTerminal device (0, fault);
        const auto port = device.portName();

        // The lists go to the same file on the same device one after another, so each write must
        // also replace what the one before left. The single line end and the empty list come last:
        // anything remaining of a longer list would show.
        for (const auto& list : lists)
        {
            SCOPED_TRACE (std::string (sim::faultName (fault)) + ": \"" + list + "\"");

            const auto written = writePhoneList (port, defaultPhoneListFile, DeviceBytes { list });
            EXPECT_EQ (written.status, "File written");
            EXPECT_EQ (device.file ("phone_numbers.txt"), list);

            // The write has compared the bytes inside the job already; this separate read shows
            // that the data handed to a caller is just as exact, also for the empty list, which is
            // a success with no data.
            const auto read = readPhoneList (port, defaultPhoneListFile);
            EXPECT_EQ (read.status, "Ready");
            EXPECT_EQ (read.data, list);
        }
    }

    // Without a count, a line of the list that reads OK ends the read there:
    // the list read back is shorter, and the write says so rather than succeed.
    SimulatorOnPseudoTerminal device (0, Fault::connectWithoutCount);
    // The middle line of these 24 bytes looks exactly like the device's closing OK. The read
    // therefore ends after the 8 bytes of \"+49 30 1\", and the comparison with the 24 written
    // ones fails.
    const auto written = writePhoneList (device.portName(), defaultPhoneListFile, DeviceBytes { "+49 30 1\r\nOK\r\n+49 40 2\r\n" });
    EXPECT_EQ (written.outcome, Outcome::verifyFailed);
    EXPECT_EQ (readPhoneList (device.portName(), defaultPhoneListFile).data, "+49 30 1");
}

TEST (DeviceJobs, EveryJobCountsTheFileBytesItMovedOnceWhateverItsProgressRanOver)
{
    // The job log and vx40ctl take the bytes from the result: the file's size
    // after a success (a checked gong write's read-back moves it again, and
    // does not count), and as far as the transfers got when a job ended early.
    const std::string list = "+49 30 1234567\r\n# Night shift\r\n+49 40 7654321\r\n";
    const auto deviceGong = binaryTestData (12000, 4);
    // Large enough that a paced write still has pieces to hand over when the
    // port's buffer is full: a stop can come in the middle of it.
    const auto localGong = binaryTestData (64 * 1024, 6);
    const auto size = static_cast<uint64_t> (localGong.size());
    // Gives the bare true in the table rows below a name; the struct's member of the same name
    // stands for itself.
    constexpr bool partWay = true;

    struct Case
    {
        const char* name;
        Fault fault;
        std::function<JobResult (SimulatorOnPseudoTerminal&, const JobMonitor&)> run;
        uint64_t cancelPast;      // 0: left to run; else cancelled once progress in cancelIn passes this
        Outcome outcome;
        uint64_t fileBytes;       // the whole file's size, or with partWay what it falls short of
        uint64_t progressTotal;   // what the progress of each phase ran to; 0: not checked
        bool partWay = false;     // ended in the middle of the file: as far as the last progress report
        Phase cancelIn = Phase::transferring;
    };

    // The paths are worked out from the device passed in, as each run has its own scratch
    // directory.
    const auto local = [] (SimulatorOnPseudoTerminal& d) { return d.scratchPath ("local.mp3").string(); };
    const auto saved = [] (SimulatorOnPseudoTerminal& d) { return d.scratchPath ("saved.mp3").string(); };
    const auto readList = [] (SimulatorOnPseudoTerminal& d, const JobMonitor& m) { return readPhoneList (d.portName(), defaultPhoneListFile, m); };
    const auto writeList = [&list] (SimulatorOnPseudoTerminal& d, const JobMonitor& m) { return writePhoneList (d.portName(), defaultPhoneListFile, DeviceBytes { list }, m); };
    const auto plainWrite = [&] (SimulatorOnPseudoTerminal& d, const JobMonitor& m) { return writeGongFromFile (d.portName(), GongSlot::first, local (d), m); };
    const auto checkedWrite = [&] (SimulatorOnPseudoTerminal& d, const JobMonitor& m)
    {
        return writeGongFromFile (d.portName(), GongSlot::first, local (d), m, GongCheck::readBack);
    };
    const auto read = [] (SimulatorOnPseudoTerminal& d, const JobMonitor& m) { return readGong (d.portName(), GongSlot::first, m); };
    const auto save = [&] (SimulatorOnPseudoTerminal& d, const JobMonitor& m) { return saveGong (d.portName(), GongSlot::first, saved (d), m); };

    // Rows that stop after ending `progressTotal` take the defaults: not part-way, cancel while
    // transferring. A cancel or refusal during the read-back still expects the full 65536 bytes,
    // as the write was complete by then. The gong taken back after its last byte also counts in
    // full, although the job fails.
    const Case cases[] = {
        { "read list", Fault::none, readList, 0, Outcome::succeeded, list.size(), list.size() },
        { "write list", Fault::none, writeList, 0, Outcome::succeeded, list.size(), list.size() },
        { "list written, read-back differs", Fault::storesOtherBytes, writeList, 0, Outcome::verifyFailed, list.size(), 0 },
        { "gong write", Fault::none, plainWrite, 0, Outcome::succeeded, size, size },
        { "checked gong write", Fault::none, checkedWrite, 0, Outcome::succeeded, size, size },
        { "checked, device stores other bytes", Fault::storesOtherBytes, checkedWrite, 0, Outcome::verifyFailed, size, size },
        { "checked, read-back refused", Fault::readError, checkedWrite, 0, Outcome::transferFailed, size, 0 },
        { "checked, cancelled in the read-back", Fault::none, checkedWrite, 2000, Outcome::cancelled, size, 0, false, Phase::checking },
        { "checked, cancelled in the write", Fault::none, checkedWrite, 3000, Outcome::cancelled, size, 0, partWay },
        { "gong read", Fault::none, read, 0, Outcome::succeeded, deviceGong.size(), deviceGong.size() },
        { "gong save", Fault::none, save, 0, Outcome::succeeded, deviceGong.size(), deviceGong.size() },
        { "gong read cancelled", Fault::none, read, 3000, Outcome::cancelled, deviceGong.size(), 0, partWay },
        { "gong read cut short", Fault::shortData, read, 0, Outcome::transferFailed, deviceGong.size(), 0, partWay },
        { "gong taken back after its last byte", Fault::errorAfterReadData, read, 0, Outcome::transferFailed, deviceGong.size(), 0 },
        { "gong write refused at the open", Fault::openError, plainWrite, 0, Outcome::openFailed, 0, 0 },
        { "local gong missing", Fault::none,
          [] (SimulatorOnPseudoTerminal& d, const JobMonitor& m) { return writeGongFromFile (d.portName(), GongSlot::first, d.scratchPath ("none.mp3").string(), m); },
          0, Outcome::localFileFailed, 0, 0 },
        { "no port", Fault::none, [] (SimulatorOnPseudoTerminal&, const JobMonitor& m) { return readGong (L"", GongSlot::first, m); },
          0, Outcome::portFailed, 0, 0 },
    };

    for (const auto& c : cases)
    {
        // Counted alike whether anyone watches the progress or not (a stop
        // needs someone watching, to come part-way).
        for (const bool watched : { true, false })
        {
            // The cancel is raised from the progress callback, so without a watcher such a case
            // would simply run to its end.
            if (! watched && c.cancelPast != 0)
                continue;

            SCOPED_TRACE (std::string (c.name) + (watched ? "" : ", unwatched"));
            // Cases that cancel need the line rate to have a middle to stop in: 65536 bytes take
            // more than five seconds at 11520 a second.
            SimulatorOnPseudoTerminal device (c.cancelPast != 0 ? lineRate : 0);
            device.putFile ("phone_numbers.txt", list);
            device.putFile ("gong.mp3", deviceGong);
            std::ofstream (device.scratchPath ("local.mp3"), std::ios::binary) << localGong;
            device.simulator.setFault (c.fault);

            std::atomic<bool> cancel { false };
            ProgressLog progress;
            JobMonitor monitor;

            if (watched)
            {
                monitor = progress.monitor();
                monitor.cancelRequested = &cancel;

                // This replaces the log's own progress callback, so it has to record the reports
                // itself or the checks below would find none. onPhase stays the log's, which is
                // how the current phase is known here.
                if (c.cancelPast != 0)
                    monitor.onProgress = [&progress, &cancel, past = c.cancelPast, in = c.cancelIn] (uint64_t done, uint64_t expected)
                    {
                        progress.reports.emplace_back (done, expected);
                        // No phase is announced for the first transfer, so an empty list means
                        // transferring; back() on an empty vector would be undefined.
                        const auto phase = progress.phases.empty() ? Phase::transferring : progress.phases.back().first;
                        // The phase has to match as well as the count. With 2000 in
                        // Phase::checking, the write passes 2000 without effect, and the stop
                        // comes only when the read-back gets there.
                        if (done > past && phase == in)
                            cancel = true;
                    };
            }

            const auto job = c.run (device, monitor);
            // An assertion leaves the whole test, not just this round, so the cases after it are
            // not run once an outcome is wrong.
            ASSERT_EQ (job.outcome, c.outcome) << job.status;

            if (! c.partWay)
            {
                EXPECT_EQ (job.fileBytes, c.fileBytes);
            }
            else
            {
                // Stopped or failed in the middle of the file: what its progress last said.
                const auto lastReported = progress.reports.empty() ? uint64_t { 0 } : progress.reports.back().first;
                // Without a watcher there are no reports and lastReported is 0, which says nothing
                // about the bytes moved. The bound below still applies then.
                if (watched)
                {
                    EXPECT_EQ (job.fileBytes, lastReported);
                }
                // Strictly less: a read cut short that claimed all 12000 bytes would fail here.
                EXPECT_LT (job.fileBytes, c.fileBytes);
                if (c.cancelPast != 0)
                {
                    // The flag goes up at the first report past the limit, so at least that much
                    // had been moved when the job stopped.
                    EXPECT_GT (job.fileBytes, c.cancelPast) << "counted up to where it stopped";
                }
            }

            // The total is checked even where the job fails its comparison: a device that stores
            // other bytes still lets both the write and the read-back run to 65536.
            if (watched && c.progressTotal != 0)
                progress.expectRisingTo (c.progressTotal);

            EXPECT_TRUE (eventually ([&] { return device.simulator.openFileCount() == 0; }));
        }
    }
}

} // namespace vx40::test
