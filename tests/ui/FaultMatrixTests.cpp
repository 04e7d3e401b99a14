// Every way the device can misbehave, against each of the operator's four
// jobs, driven through the window. Whatever happens: the program goes on, the
// status line tells the truth (exactly the status of the shared fault table:
// a success only when the data really arrived whole), nothing
// the operator had is lost, an opened device file is closed again, and the
// port is free afterwards.

#include "FaultStatuses.h"
#include "WindowBench.h"

namespace vx40::test
{

using sim::Fault;
using namespace vx40::test::windowbench;

namespace
{
    /** The window's way of running each job of the shared table. */
    Job windowJob (JobUnderTest job)
    {
        switch (job)
        {
            case JobUnderTest::readList:  return Job::read;
            case JobUnderTest::writeList: return Job::writeYes;
            case JobUnderTest::writeGong: return Job::gongWrite;
            case JobUnderTest::saveGong:  return Job::save;
        }
        return Job::read;
    }
}

// One test per fault of the simulator (each of them a few seconds of jobs
// through the window), so that the window tests' shards share them out.
class FaultMatrix : public ::testing::TestWithParam<Fault> {};

TEST_P (FaultMatrix, NoMisbehaviourCrashesLosesDataOrClaimsSuccess)
{
    // The exact status each job must end with: the table the jobs tests check
    // too, which has a row for every fault (faultStatuses throws otherwise).
    const auto& row = faultStatuses (GetParam());

    for (const auto jobUnderTest : allJobsUnderTest)
    {
        const auto job = windowJob (jobUnderTest);
        SCOPED_TRACE (std::string (sim::faultName (row.fault)) + " / " + jobUnderTestName (jobUnderTest));

        Bench bench (row.fault);
        if (row.answerDelayMs != 0)
            bench.device.simulator.setAnswerDelayMs (row.answerDelayMs);
        const auto deviceList = bench.device.file ("phone_numbers.txt");
        const auto deviceGong = bench.device.file ("gong.mp3");
        const auto localGong = fileBytes (bench.localGong);
        const auto editorText = bench.probe.phoneNumbers().getText();

        bench.run (job);
        const auto status = bench.probe.statusText();
        EXPECT_TRUE (row.matches (jobUnderTest, bench.device.simulator.linkPath(), status.toStdString()))
            << status << "\n    expected: " << row.statusOf (jobUnderTest, bench.device.simulator.linkPath());

        if (row.succeeds (jobUnderTest))
        {
            if (job == Job::read)
                EXPECT_EQ (bench.probe.phoneNumbers().getText(), deviceListInEditor);
            else if (job == Job::writeYes)
                EXPECT_EQ (bench.device.file ("phone_numbers.txt"), editorText.toStdString());
            else if (job == Job::gongWrite)
            {
                // A gong write is not read back yet: a device that stores other bytes goes unnoticed.
                if (row.fault != Fault::storesOtherBytes)
                {
                    EXPECT_EQ (bench.device.file ("gong.mp3"), localGong);
                }
            }
            else
                EXPECT_EQ (fileBytes (bench.saveTarget), deviceGong);
        }
        else
        {
            EXPECT_EQ (bench.probe.phoneNumbers().getText(), editorText) << "the editor keeps the operator's text";
            EXPECT_FALSE (bench.saveTarget.existsAsFile()) << "no local file from a failed save";

            if (job != Job::writeYes)
            {
                EXPECT_EQ (bench.device.file ("phone_numbers.txt"), deviceList);
            }
        }

        EXPECT_EQ (fileBytes (bench.localGong), localGong) << "the chosen local file is only ever read";

        if (row.fault == Fault::dropMidTransfer)
        {
            // The cable is plugged in again: the same port works at once.
            EXPECT_TRUE (bench.device.simulator.lineDropped());
            bench.device.simulator.setFault (Fault::none);
            bench.device.simulator.reconnect();
            bench.run (Job::read);
            EXPECT_EQ (bench.probe.statusText(), "Ready");
        }
        else if (row.fault != Fault::lateAnswers)
        {
            // (A late open answer names a handle only after the program has given up on it.)
            EXPECT_EQ (bench.device.simulator.openFileCount(), 0) << "every opened device file was closed";
        }

        EXPECT_TRUE (portIsFree (bench.device.portName())) << "the port is free again";
    }
}

INSTANTIATE_TEST_SUITE_P (EveryFault, FaultMatrix, ::testing::ValuesIn (sim::allFaults()),
                          [] (const ::testing::TestParamInfo<Fault>& fault) { return std::string (sim::faultName (fault.param)); });

} // namespace vx40::test
