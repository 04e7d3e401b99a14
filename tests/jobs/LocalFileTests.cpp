// Local files a job reads or replaces: only regular files, checked before
// anything is read, allocated or sent to the device.

#include <jobs/DeviceJobs.h>
#include <jobs/LocalFiles.h>
#include <protocol/TransferLimits.h>

#include <jobs/GongFromFile.h>
#include "SimulatorOnPseudoTerminal.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <future>

#include <sys/stat.h>
#include <unistd.h>

namespace vx40::test
{

using namespace vx40::jobs;

namespace
{
    /** Runs the job on its own thread: a job that blocks must fail the test, not hang it. */
    JobResult endsWithin (std::function<JobResult()> job)
    {
        // The async launch policy forces a real thread. Without it the library may defer the job
        // until get(), and wait_for would then report deferred instead of ready, even for a job
        // that does not block.
        auto result = std::async (std::launch::async, std::move (job));

        // Twenty seconds is the limit for the whole job, device traffic included. A job that
        // returns early ends the wait at once, so only a blocked one costs the full time.
        if (result.wait_for (std::chrono::seconds (20)) != std::future_status::ready)
        {
            ADD_FAILURE() << "the job blocked";
            // Returning or throwing here would run the future's destructor, which waits for the
            // thread that std::async started and so would hang. quick_exit runs no destructors,
            // but it also ends the whole test program, so no later test runs.
            std::quick_exit (1);   // the blocked thread cannot be joined
        }

        // An exception thrown inside the job is rethrown here, on the test's own thread.
        return result.get();
    }
}

TEST (LocalFiles, OnlyARegularFileIsWrittenAsAGong)
{
    SimulatorOnPseudoTerminal device;
    // The stored gong is the witness: each case compares it afterwards to show that a refused
    // write left it as it was.
    device.putFile ("gong.mp3", "the device's own gong");

    const auto fifo = device.scratchPath ("fifo.mp3");
    // No process opens the other end of this FIFO, so a plain blocking open for reading would wait
    // forever.
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);
    const auto folder = device.scratchPath ("folder.mp3");
    std::filesystem::create_directory (folder);

    // This path is never created. It serves both as a missing file and, with a name appended, as a
    // missing parent folder.
    const auto missing = device.scratchPath ("missing.mp3").string();

    struct Case { const char* name; std::string path; LocalProblem problem; std::string cause; };

    // A missing parent folder is reported here as a missing file, with the full path in the
    // message. Saving tells the two apart and has folderMissing for it.
    const Case cases[] = {
        { "FIFO (would block the reader)", fifo.string(), LocalProblem::notAFile, fifo.string() + " is not a regular file" },
        { "endless device", "/dev/zero", LocalProblem::notAFile, "/dev/zero is not a regular file" },
        { "directory", folder.string(), LocalProblem::folder, folder.string() + " is a folder" },
        { "missing file", missing, LocalProblem::missing, missing + " does not exist" },
        { "in a missing folder", missing + "/gong.mp3", LocalProblem::missing, missing + "/gong.mp3 does not exist" },
        { "relative path", "gong.mp3", LocalProblem::notAbsolute, "gong.mp3 is not a full path" },
        { "empty path", "", LocalProblem::noPath, "no file was named" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The log is emptied for each case, so that commands() shows only what this case's job
        // sent.
        device.simulator.clearLog();

        // Capturing by reference is sound because endsWithin either returns after the job has
        // finished or ends the process.
        const auto job = endsWithin ([&] { return writeGongFromFile (device.portName(), GongSlot::first, c.path); });

        EXPECT_EQ (job.status, "ERROR: couldn't read gong file: " + c.cause);
        EXPECT_EQ (job.outcome, Outcome::localFileFailed);
        EXPECT_EQ (job.localProblem, c.problem);
        // The streamed message is evaluated only when the expectation fails, so front() is never
        // called on an empty list.
        EXPECT_TRUE (device.commands().empty()) << "nothing reaches the device: " << device.commands().front();
        EXPECT_EQ (device.file ("gong.mp3"), "the device's own gong");
    }
}

TEST (LocalFiles, AFileThisUserMayNotReadSaysSo)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads whatever the mode says";

    TemporaryDirectory scratch ("vx40-local");
    const auto locked = (scratch.path() / "locked.txt").string();
    writeFileContents (locked, "+49 30 1\n");
    // Mode 0 takes read permission from the owner too. The file still exists and is a regular one,
    // so permission is the only reason left to refuse it.
    ASSERT_EQ (::chmod (locked.c_str(), 0), 0);

    const auto job = loadLocalFile (locked, LocalFileKind::phoneList);

    EXPECT_EQ (job.status, "ERROR: couldn't read phone list file: " + locked + " cannot be read (permission denied)");
    EXPECT_EQ (job.localProblem, LocalProblem::permissionDenied);
}

TEST (LocalFiles, AGongOverTheLimitIsRefusedBeforeAnythingIsSent)
{
    SimulatorOnPseudoTerminal device;
    device.putFile ("gong.mp3", "the device's own gong");

    // Sparse: the size is what counts, no disk space is used.
    const auto big = device.scratchPath ("big.mp3");
    // resize_file needs an existing file, so an empty one is created first.
    std::ofstream (big).close();
    // One byte over is the smallest size that must be refused, which pins the limit as inclusive.
    std::filesystem::resize_file (big, protocol::maxTransferBytes + 1);

    const auto job = writeGongFromFile (device.portName(), GongSlot::first, big.string());

    EXPECT_EQ (job.outcome, Outcome::tooLarge);
    EXPECT_EQ (job.status, "ERROR: gong file is larger than 64 MiB: " + big.string());
    EXPECT_EQ (job.localProblem, LocalProblem::tooLarge);
    EXPECT_TRUE (device.commands().empty());
    EXPECT_EQ (device.file ("gong.mp3"), "the device's own gong");

    // The same file at a gong's size goes through.
    std::filesystem::resize_file (big, 16);
    // The path is the same and the content is sixteen zero bytes, so the earlier refusal came from
    // the size alone.
    EXPECT_EQ (writeGongFromFile (device.portName(), GongSlot::first, big.string()).status, "Gong file written");
}

TEST (LocalFiles, OnlyARegularFileOrANewOneIsReplacedBySave)
{
    SimulatorOnPseudoTerminal device;
    device.putFile ("gong.mp3", binaryTestData (2000));

    const auto fifo = device.scratchPath ("fifo.mp3");
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);
    const auto folder = device.scratchPath ("folder.mp3");
    std::filesystem::create_directory (folder);

    // A folder that is not there takes no file, whoever asks (root included):
    // found out before the device is read, not after a minute of reading.
    const auto missingFolder = device.scratchPath ("no such folder") / "gong.mp3";

    struct Case { std::filesystem::path path; LocalProblem problem; std::string cause; };

    const Case cases[] = {
        { fifo, LocalProblem::notAFile, fifo.string() + " is not a regular file" },
        { folder, LocalProblem::folder, folder.string() + " is a folder" },
        { "/dev/null", LocalProblem::notAFile, "/dev/null is not a regular file" },
        { missingFolder, LocalProblem::folderMissing,
          "the folder " + missingFolder.parent_path().string() + " does not exist" },
        { "saved.mp3", LocalProblem::notAbsolute, "saved.mp3 is not a full path" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path.string());
        device.simulator.clearLog();

        // Opening a FIFO for writing can also block until a reader appears, so this job runs under
        // the time limit as well.
        const auto job = endsWithin ([&] { return saveGong (device.portName(), GongSlot::first, c.path.string()); });

        EXPECT_EQ (job.status, "ERROR: couldn't save gong file: " + c.cause);
        EXPECT_EQ (job.outcome, Outcome::localFileFailed);
        EXPECT_EQ (job.localProblem, c.problem);
        EXPECT_TRUE (device.commands().empty()) << "the device is not read for a place that cannot take the file";
    }

    // The error text alone would not show this: a save that renamed a finished file over the FIFO
    // would have left a regular file in its place.
    EXPECT_TRUE (std::filesystem::is_fifo (fifo));
    EXPECT_TRUE (std::filesystem::is_directory (folder));

    const auto fresh = device.scratchPath ("new.mp3");
    EXPECT_EQ (saveGong (device.portName(), GongSlot::first, fresh.string()).status, "Gong file saved");
    // The size matches the 2000 bytes put on the device at the start, so the new file was not cut
    // short.
    EXPECT_EQ (std::filesystem::file_size (fresh), 2000u);
}

} // namespace vx40::test
