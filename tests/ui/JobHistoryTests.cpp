// The record every job of the window leaves in the job log, the history view
// that shows the last of them (Ctrl+H), and a log that cannot be written: the
// jobs go on, and the status line's tooltip says so once.

#include "WindowBench.h"

#include "ScopedEnvironment.h"
#include "TemporaryDirectory.h"

#include <jobs/JobLog.h>

#include <fstream>
#include <regex>

namespace vx40::test
{

using namespace vx40::test::windowbench;

namespace
{
    constexpr int ctrl = juce::ModifierKeys::ctrlModifier;

    /** A job log of the test's own: XDG_STATE_HOME names a fresh folder. */
    struct LogScope
    {
        TemporaryDirectory state { "vx40-joblog" };
        ScopedEnvironment stateHome { "XDG_STATE_HOME", state.path().string() };
        std::string logPath() const   { return (state.path() / "vx40-configurator" / "jobs.log").string(); }
    };

    /** The simulator's port as a USB device with a by-id path: the log keeps
        that identity, the history shows the display name. */
    serial::PortInfo simulatorWithIdentity (const SimulatorOnPseudoTerminal& device)
    {
        auto port = namedPort (L"VX40 AT PORT (ttyUSB3)", device.portName());
        port.stablePath = L"/dev/serial/by-id/usb-Orvek_VX40_0042-if02-port0";
        return port;
    }

    PortsAtStart simulatorWithIdentityAlone()
    {
        return [] (const SimulatorOnPseudoTerminal& device) { return serial::PortList { simulatorWithIdentity (device) }; };
    }
}

TEST (JobHistory, EveryJobIsRecordedWithItsPortFilesBytesAndOutcome)
{
    const LogScope scope;
    Bench bench (Fault::none, 0, simulatorWithIdentityAlone());
    const auto identity = "/dev/serial/by-id/usb-Orvek_VX40_0042-if02-port0";
    const auto portName = "VX40 AT PORT (ttyUSB3)";

    bench.run (Job::read);
    ASSERT_EQ (bench.probe.statusText(), "Ready");
    const auto listWritten = bench.probe.phoneNumbers().getText().toStdString();
    bench.run (Job::writeYes);
    ASSERT_EQ (bench.probe.statusText(), "File written");
    bench.run (Job::gongWrite);
    ASSERT_EQ (bench.probe.statusText(), "Gong file written");
    bench.run (Job::save);
    ASSERT_EQ (bench.probe.statusText(), "Gong file saved");

    // A job that fails at the port is recorded too, with nothing moved: the
    // device goes, another port comes, and the operator picks it (first in
    // the list, before the device's, unplugged).
    bench.ports = { namedPort (L"Gone (ttyUSB9)", L"/dev/ttyUSB-unplugged") };
    bench.probe.refreshPorts();
    bench.probe.ports().setSelectedId (1, juce::sendNotificationSync);
    ASSERT_EQ (bench.probe.selectedPort(), L"/dev/ttyUSB-unplugged");
    bench.run (Job::read);
    const auto portFailure = bench.probe.statusText().toStdString();
    ASSERT_EQ (portFailure, "[ERROR]:Specified port does not exist");

    // A job refused before it started (the save dialog cancelled) is none.
    bench.run (Job::saveCancel);
    ASSERT_EQ (bench.probe.statusText(), "Gong file not saved");

    EXPECT_EQ (jobs::JobLog().path(), scope.logPath());
    const auto records = jobs::JobLog (scope.logPath()).last (100);
    ASSERT_EQ (records.size(), 5u);

    struct Expected
    {
        const char* job;
        std::string portIdentity, portName;
        const char* deviceFile;
        std::string localFile;
        uint64_t bytes;
        const char* outcome;
        std::string status;
    };

    const auto localGong = bench.localGong.getFullPathName().toStdString();
    const auto saved = bench.saveTarget.getFullPathName().toStdString();

    const Expected expected[] = {
        { "read-list",  identity, portName, "phone_numbers.txt", "", deviceList.size(), "succeeded", "Ready" },
        { "write-list", identity, portName, "phone_numbers.txt", "", listWritten.size(), "succeeded", "File written" },
        { "write-gong", identity, portName, "gong.mp3", localGong, localGongBytes().size(), "succeeded", "Gong file written" },
        { "save-gong",  identity, portName, "gong.mp3", saved, localGongBytes().size(), "succeeded", "Gong file saved" },
        { "read-list",  "/dev/ttyUSB-unplugged", "Gone (ttyUSB9)", "phone_numbers.txt", "", 0, "portFailed", portFailure },
    };

    for (std::size_t i = 0; i < records.size(); ++i)
    {
        const auto& r = records[i];
        const auto& e = expected[i];
        SCOPED_TRACE (std::to_string (i) + ": " + e.job);

        EXPECT_EQ (r.job, e.job);
        EXPECT_EQ (r.portIdentity, e.portIdentity);
        EXPECT_EQ (r.portName, e.portName);
        EXPECT_EQ (r.deviceFile, e.deviceFile);
        EXPECT_EQ (r.localFile, e.localFile);
        EXPECT_EQ (r.bytes, e.bytes);
        EXPECT_EQ (r.outcome, e.outcome);
        EXPECT_EQ (r.status, e.status);
        EXPECT_GE (r.seconds, 0.0);
        EXPECT_LT (r.seconds, 600.0);
        EXPECT_TRUE (juce::Time::fromISO8601 (r.time).toMilliseconds() > 0) << r.time;
    }

    EXPECT_EQ (fileBytes (bench.saveTarget), localGongBytes()) << "the save brought back the gong just written";
}

TEST (JobHistory, AGongWriteWithItsCheckIsRecordedWithItsFileBytesOnce)
{
    // The progress runs over the write and the read-back together, twice the
    // file; the log counts the file once, however the check came out.
    const LogScope scope;
    Bench bench;
    auto& path = dynamic_cast<ui::GongPathEditor&> (GongComponentProbe { bench.probe.gong() }.path());

    struct CheckTurnedOn
    {
        ui::GongPathEditor& path;
        explicit CheckTurnedOn (ui::GongPathEditor& p) : path (p)   { path.performPopupMenuAction (ui::GongPathEditor::checkAfterWritingItem); }
        ~CheckTurnedOn()                                         { path.performPopupMenuAction (ui::GongPathEditor::checkAfterWritingItem); }
    };

    const CheckTurnedOn checking (path);
    ASSERT_TRUE (ui::ConfiguratorSettings().checkGongAfterWriting());

    struct Case { const char* name; Fault fault; const char* outcome; const char* status; };

    const Case cases[] = {
        { "stored as sent", Fault::none, "succeeded", "Gong file written and checked" },
        { "stored with a byte changed", Fault::storesOtherBytes, "verifyFailed",
          "ERROR: the device holds a different gong than was written" },
        { "written, but the read-back is refused", Fault::readError, "transferFailed",
          "ERROR: couldn't read the gong back to check it" },
    };

    for (const auto& c : cases)
    {
        bench.device.simulator.setFault (c.fault);
        bench.run (Job::gongWrite);
        ASSERT_EQ (bench.probe.statusText(), c.status) << c.name;
        ASSERT_TRUE (bench.device.received ("AT+FSOPEN=gong.mp3,2")) << c.name << ": read back";
        bench.device.simulator.clearLog();
    }

    const auto records = jobs::JobLog (scope.logPath()).last (100);
    ASSERT_EQ (records.size(), std::size (cases));

    for (std::size_t i = 0; i < records.size(); ++i)
    {
        SCOPED_TRACE (cases[i].name);
        EXPECT_EQ (records[i].job, "write-gong");
        EXPECT_EQ (records[i].localFile, bench.localGong.getFullPathName().toStdString());
        EXPECT_EQ (records[i].bytes, localGongBytes().size());
        EXPECT_EQ (records[i].outcome, cases[i].outcome);
        EXPECT_EQ (records[i].status, cases[i].status);
    }
}

TEST (JobHistory, CtrlHShowsTheLastJobsNewestFirstAndClosesAgain)
{
    const LogScope scope;

    // An earlier run's jobs, more than the view shows, and one from vx40ctl
    // on another port that ended while this window ran.
    {
        const jobs::JobLog log (scope.logPath());
        for (std::size_t i = 0; i < ui::MainContentComponent::historyLength + 5; ++i)
            ASSERT_TRUE (log.append ({ "2026-12-15T09:00:00.000+01:00", "", "Old port", "read-list",
                                       "old" + std::to_string (i) + ".txt", "", 0, 0.4, "succeeded", "Ready" }));
    }

    Bench bench;
    bench.run (Job::read);
    bench.run (Job::gongWrite);

    ASSERT_TRUE (jobs::JobLog (scope.logPath()).append ({ "2026-12-16T17:02:11.250+01:00", "", "VX40 AT PORT (ttyUSB7)",
                                                              "write-list", "backup.txt", "", 0, 0.2, "openFailed",
                                                              "ERROR: couldn't open file" }));

    // And one from a window started again on a machine with no port: its
    // save fails where the port is opened.
    juce::String failedSave;
    {
        Bench noPort (Fault::none, 0, portsAtStart ({}));
        noPort.run (Job::save);
        failedSave = noPort.probe.statusText();
    }

    ASSERT_NE (ui::findCommandForKey (juce::KeyPress ('H', ctrl, 0)), nullptr) << "the window passes it on unfocused";
    EXPECT_TRUE (bench.content.keyPressed (juce::KeyPress ('H', ctrl, 0)));
    pumpMessages();

    auto* history = bench.probe.history();
    ASSERT_NE (history, nullptr);
    EXPECT_EQ (bench.probe.historyWindow()->getName(), "Job History");
    EXPECT_TRUE (bench.probe.historyWindow()->isShowing());
    ASSERT_EQ (history->getNumRows(), static_cast<int> (ui::MainContentComponent::historyLength));

    using C = ui::JobHistoryView::Column;
    struct Row { const char* port; const char* job; const char* file; juce::String outcome; };

    const Row newest[] = {
        { "",                        "save-gong",  "gong.mp3",          failedSave },
        { "VX40 AT PORT (ttyUSB7)",  "write-list", "backup.txt",        "ERROR: couldn't open file" },
        { "VX40 AT PORT (virtual)",  "write-gong", "gong.mp3",          "Gong file written" },
        { "VX40 AT PORT (virtual)",  "read-list",  "phone_numbers.txt", "Ready" },
        { "Old port",                "read-list",  "old54.txt",         "Ready" },
    };

    for (int row = 0; row < 5; ++row)
    {
        SCOPED_TRACE (row);
        EXPECT_EQ (history->cellText (row, C::portColumn), newest[row].port);
        EXPECT_EQ (history->cellText (row, C::jobColumn), newest[row].job);
        EXPECT_EQ (history->cellText (row, C::fileColumn), newest[row].file);
        EXPECT_EQ (history->cellText (row, C::outcomeColumn), newest[row].outcome);
    }

    // The oldest shown is the 50th from the end; older ones are left out.
    EXPECT_EQ (history->cellText (history->getNumRows() - 1, C::fileColumn), "old9.txt");

    // Times to the second, as recorded; a row's tooltip tells the rest.
    EXPECT_EQ (history->cellText (1, C::timeColumn), "2026-12-16 17:02:11");
    EXPECT_TRUE (std::regex_match (history->cellText (3, C::timeColumn).toStdString(),
                                   std::regex (R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << history->cellText (3, C::timeColumn);
    EXPECT_TRUE (history->rowDetails (2).contains ("Local file: " + bench.localGong.getFullPathName()))
        << history->rowDetails (2);
    EXPECT_TRUE (history->rowDetails (2).contains (juce::String ((int) localGongBytes().size()) + " bytes in "))
        << history->rowDetails (2);
    EXPECT_TRUE (history->footerText().contains (juce::String (scope.logPath()))) << history->footerText();

    // The window's own layout stays as it was under the view.
    EXPECT_EQ (bench.content.getWidth(), 640);
    EXPECT_EQ (bench.content.getHeight(), 420);

    // Ctrl+H again, or Escape, closes it; nothing reached the device meanwhile.
    const auto commandsBefore = bench.device.commands().size();
    EXPECT_TRUE (history->keyPressed (juce::KeyPress ('H', ctrl, 0)));
    pumpMessages();
    EXPECT_EQ (bench.probe.historyWindow(), nullptr);

    EXPECT_TRUE (bench.content.keyPressed (juce::KeyPress ('h', ctrl, 0)));
    pumpMessages();
    ASSERT_NE (bench.probe.historyWindow(), nullptr);
    // Escape is not the table's: it goes on up to the dialog window.
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    EXPECT_FALSE (bench.probe.history()->keyPressed (escape));
    EXPECT_TRUE (static_cast<juce::Component*> (bench.probe.historyWindow())->keyPressed (escape));
    pumpMessages();
    EXPECT_EQ (bench.probe.historyWindow(), nullptr);
    EXPECT_EQ (bench.device.commands().size(), commandsBefore);
}

TEST (JobHistory, TheUnitSerialShowsWhereTheJobKnewIt)
{
    struct Case { const char* job; std::optional<protocol::UnitIdentity> unit; const char* serial; const char* inDetails; };

    protocol::UnitIdentity known;
    known.maker = "Orvek";
    known.model = "VX40";
    known.firmware = "1.0.0";
    known.serialNumber = "VX40-0117";

    protocol::UnitIdentity noSerial = known;
    noSerial.serialNumber.reset();

    const Case cases[] = {
        { "apply-unit", known,        "VX40-0117", "Unit: Orvek VX40, firmware 1.0.0, serial VX40-0117" },
        { "save-unit",  noSerial,     "",          "Unit: Orvek VX40, firmware 1.0.0, serial unknown" },
        { "apply-unit", protocol::UnitIdentity(), "", "Unit: unknown unknown, firmware unknown, serial unknown" },
        { "read-list",  std::nullopt, "",          nullptr },
    };

    std::vector<jobs::JobRecord> records;
    for (const auto& c : cases)
    {
        jobs::JobRecord record { "2026-12-16T17:02:11.250+01:00", "", "VX40 AT PORT (ttyUSB2)", c.job, "", "", 0, 0.5,
                                 "succeeded", "Done" };
        record.unit = c.unit;
        records.insert (records.begin(), record);   // oldest first: the view's row 0 is the first case
    }

    const ui::JobHistoryView history (records, "/tmp/jobs.log");

    for (int row = 0; row < (int) std::size (cases); ++row)
    {
        SCOPED_TRACE (row);
        EXPECT_EQ (history.cellText (row, ui::JobHistoryView::unitColumn), cases[row].serial);

        if (cases[row].inDetails != nullptr)
            EXPECT_TRUE (history.rowDetails (row).contains (cases[row].inDetails)) << history.rowDetails (row);
        else
            EXPECT_FALSE (history.rowDetails (row).contains ("Unit:")) << history.rowDetails (row);
    }
}

TEST (JobHistory, AnEmptyLogShowsAnEmptyTableAndWhereTheLogWillBe)
{
    const LogScope scope;
    ui::MainContentComponent content (noPorts());
    MainContentComponentProbe probe { content };

    EXPECT_TRUE (content.keyPressed (juce::KeyPress ('H', ctrl, 0)));
    pumpMessages();
    ASSERT_NE (probe.history(), nullptr);
    EXPECT_EQ (probe.history()->getNumRows(), 0);
    EXPECT_EQ (probe.history()->footerText(), "No jobs recorded yet. Log: " + juce::String (scope.logPath()));

    probe.historyWindow()->exitModalState (0);
    pumpMessages();
}

TEST (JobHistory, AnUnwritableLogFailsNoJobAndIsToldOnceInTheTooltip)
{
    // A file where the log's folder would have to be made.
    TemporaryDirectory state { "vx40-joblog" };
    std::ofstream ((state.path() / "vx40-configurator").string()) << "not a folder";
    const ScopedEnvironment stateHome ("XDG_STATE_HOME", state.path().string());
    const auto notice = "The job log could not be written: " + (state.path() / "vx40-configurator" / "jobs.log").string();

    Bench bench;
    bench.run (Job::read);

    EXPECT_EQ (bench.probe.statusText(), "Ready") << "the job's own status, unchanged";
    EXPECT_EQ (bench.probe.phoneNumbers().getText(), deviceListInEditor) << "the job did its work";
    EXPECT_EQ (bench.probe.status().getTooltip(), juce::String (notice));

    // Told once: the next jobs show their status and nothing more.
    bench.run (Job::gongWrite);
    EXPECT_EQ (bench.probe.statusText(), "Gong file written");
    EXPECT_EQ (bench.device.file ("gong.mp3"), localGongBytes());
    EXPECT_EQ (bench.probe.status().getTooltip(), "");

    bench.run (Job::read);
    EXPECT_EQ (bench.probe.status().getTooltip(), "");

    // The history says there is nothing to show from there.
    EXPECT_TRUE (bench.content.keyPressed (juce::KeyPress ('H', ctrl, 0)));
    pumpMessages();
    ASSERT_NE (bench.probe.history(), nullptr);
    EXPECT_EQ (bench.probe.history()->getNumRows(), 0);
    bench.probe.historyWindow()->exitModalState (0);
    pumpMessages();
}

TEST (JobHistory, TheNoteStandsBelowAStatusTooLongForItsLine)
{
    ui::StatusBar status;
    status.setBounds (0, 0, 300, 24);
    StatusBarProbe probe { status };

    const juce::String longStatus ("[ERROR]:Error opening serial port /dev/ttyUSB0: in use by ModemManager (pid 612); "
                                   "the udev rule 77-vx40.rules keeps it off the VX40");
    status.setText (longStatus);
    status.setTooltipNote ("The job log could not be written: /nowhere/jobs.log");
    EXPECT_EQ (probe.label().getTooltip(), longStatus + "\nThe job log could not be written: /nowhere/jobs.log");

    status.setText ("Ready");
    EXPECT_EQ (probe.label().getTooltip(), "") << "the note belonged to the text before";

    status.setTooltipNote ("a note");
    status.setBounds (0, 0, 600, 24);   // laid out again: the note stays with its text
    EXPECT_EQ (probe.label().getTooltip(), "a note");
}

} // namespace vx40::test
