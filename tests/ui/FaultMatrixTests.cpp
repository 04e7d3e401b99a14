// Every way the device can misbehave, against each of the operator's four
// jobs, driven through the window. Whatever happens: the program goes on, the
// status line tells the truth (a success only when the data really arrived
// whole, an "ERROR: ..." or the driver's "[ERROR]..." text otherwise), nothing
// the operator had is lost, an opened device file is closed again, and the
// port is free afterwards.

#include "WindowBench.h"

using vx40sim::Fault;
using namespace windowbench;

namespace
{
    enum class Outcome { fails, succeeds };

    const char* jobName (Job job)
    {
        switch (job)
        {
            case Job::read:      return "read list";
            case Job::writeYes:  return "write list";
            case Job::gongWrite: return "write gong";
            case Job::save:      return "save gong";
            case Job::writeNo: case Job::gongRWrite: case Job::gongWriteNo: case Job::saveCancel:
                break;
        }
        return "?";
    }

    bool isFailureText (const juce::String& status)
    {
        return status.startsWith ("ERROR: ") || status.startsWith ("[ERROR]");
    }

    const char* successText (Job job)
    {
        switch (job)
        {
            case Job::read:      return "Ready";
            case Job::writeYes:  return "File written";
            case Job::gongWrite: return "Gong file written";
            case Job::save:      return "Gong file saved";
            case Job::writeNo: case Job::gongRWrite: case Job::gongWriteNo: case Job::saveCancel:
                break;
        }
        return "";
    }
}

TEST (FaultMatrix, NoMisbehaviourCrashesLosesDataOrClaimsSuccess)
{
    constexpr auto F = Outcome::fails;
    constexpr auto S = Outcome::succeeds;
    const Job jobs[] = { Job::read, Job::writeYes, Job::gongWrite, Job::save };

    // What each fault must lead to, job by job. A fault that leaves a job's
    // answers intact (an ERROR on reads does not touch a gong write) lets it
    // succeed. A list write reads the list back, so faults of reads fail it.
    // The late faults come with the delay they use here (0: the simulator's
    // 1.5 s); a device that is late but within the program's patience works.
    struct Row { Fault fault; Outcome outcome[4]; uint32_t delayMs = 0; };

    const Row rows[] = {
        //                            read  write  gong  save
        { Fault::silent,            { F,    F,     F,    F } },
        { Fault::openError,         { F,    F,     F,    F } },
        { Fault::readError,         { F,    F,     S,    F } },
        { Fault::writeError,        { S,    F,     F,    S } },
        { Fault::handleZero,        { F,    F,     F,    F } },
        { Fault::hugeHandle,        { F,    F,     F,    F } },
        { Fault::hugeCount,         { F,    F,     S,    F } },
        { Fault::shortData,         { F,    F,     S,    F } },
        { Fault::noConnectOnWrite,  { S,    F,     F,    S } },
        { Fault::errorAfterData,    { S,    F,     F,    S } },
        { Fault::lateAnswers,       { F,    F,     F,    F } },
        { Fault::noiseLines,        { S,    S,     S,    S } },
        { Fault::dropMidTransfer,   { F,    F,     F,    F } },
        { Fault::lateOpenResult,    { S,    S,     S,    S } },
        { Fault::lateConnect,       { S,    S,     S,    S }, 900 },
        { Fault::strayLine,         { S,    S,     S,    S } },
    };

    int cells = 0;

    for (const auto& row : rows)
    {
        for (int j = 0; j < 4; ++j)
        {
            const auto job = jobs[j];
            const auto expected = row.outcome[j];
            SCOPED_TRACE (std::string (vx40sim::faultName (row.fault)) + " / " + jobName (job));
            ++cells;

            Bench bench (row.fault);
            if (row.delayMs != 0)
                bench.device.simulator.setAnswerDelayMs (row.delayMs);
            const auto deviceList = bench.device.file ("phone_numbers.txt");
            const auto deviceGong = bench.device.file ("gong.mp3");
            const auto localGong = fileBytes (bench.localGong);
            const auto editorText = bench.probe.phoneNumbers().getText();

            bench.run (job);
            const auto status = bench.probe.statusText();

            if (expected == Outcome::succeeds)
            {
                EXPECT_EQ (status, successText (job));

                if (job == Job::read)
                    EXPECT_EQ (bench.probe.phoneNumbers().getText(), deviceListInEditor);
                else if (job == Job::writeYes)
                    EXPECT_EQ (bench.device.file ("phone_numbers.txt"), editorText.toStdString());
                else if (job == Job::gongWrite)
                    EXPECT_EQ (bench.device.file ("gong.mp3"), localGong);
                else
                    EXPECT_EQ (fileBytes (bench.saveTarget), deviceGong);
            }
            else
            {
                EXPECT_TRUE (isFailureText (status)) << status;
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

    EXPECT_EQ (cells, 64);
}
