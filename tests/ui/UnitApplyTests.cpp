// "Save unit..." and "Apply unit..." from the Device menu's commands, on
// simulated units: the dialog's rows, its question, its run through the real
// unit jobs, what each unit then holds, the job log, Cancel's question and a
// unit that fails alone.

#include "GuiTestSupport.h"
#include "WindowBench.h"
#include "Mp3Fixtures.h"
#include "ScopedEnvironment.h"
#include "SimulatorOnPseudoTerminal.h"
#include "TemporaryDirectory.h"

#include <jobs/JobLog.h>
#include <jobs/UnitBundle.h>
#include <ui/Commands.h>
#include <ui/UnitApplyTexts.h>
#include <ui/WrappedText.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace vx40::test
{

namespace
{
    // Ten bits go on the wire for a byte (start, eight data, stop), so 115200 / 10 = 11520 bytes a
    // second. The cancel test hands this to the simulators to make a run last: 40 * 1024 = 40960
    // bytes take about 3.6 seconds at this rate. The other tests pass 0.
    constexpr uint32_t lineRate = 11520;   // 115200 baud

    using windowbench::pumpUntil;

    // Bytes of a file as a std::string, so that they compare directly with the string bytes in a
    // bundle's contents. The size is passed along because bundles and gongs are binary: without it
    // the string would end at the first zero byte.
    std::string bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    // What the bench's bundle holds. Tests reach into the files by index, so the order is part of
    // the contract: files[0] is the phone list, files[1] gong.mp3 and files[2] gongR.mp3. The
    // outcome texts expected below name the files in this order too.
    jobs::UnitBundleContents referenceContents (std::size_t gongBytes)
    {
        jobs::UnitBundleContents contents;
        contents.reference.maker = "Orvek";
        contents.reference.model = "VX40";
        contents.reference.firmware = "1.0.0-sim";
        contents.reference.serialNumber = "REF00001";
        // The two gongs have the same size but are made with different second arguments (21 and
        // 22), so a gong written under the other's name would show in the byte comparisons. The
        // phone list carries a comment line between its numbers, which the check test later
        // changes without touching a number.
        contents.files = {
            { "phone_numbers.txt", jobs::BundleFileKind::phoneList, "+49 30 1234567\r\n# Night shift\r\n+49 40 7654321\r\n" },
            { "gong.mp3", jobs::BundleFileKind::gong, mp3TestData (gongBytes, 21) },
            { "gongR.mp3", jobs::BundleFileKind::gong, mp3TestData (gongBytes, 22) },
        };
        return contents;
    }

    // What one simulated unit is made from. It stays an aggregate so that a test can write {
    // fault, serial } and get the model "VX40", the one the bundle's reference has; a third value
    // such as "VX41" makes a unit of another model.
    struct UnitSetup
    {
        sim::Fault fault = sim::Fault::none;
        std::string serial;
        std::string model = "VX40";
    };

    /**
        A window with the unit commands behind a command manager as the menu
        bar uses them, three (or more) simulated units listed as "AT PORT"s,
        an other local port and a network port, a bundle written by
        jobs::writeUnitBundle, a job log and settings of its own. The port
        list is the bench's to change (`list`, then the window lists afresh
        as its port watcher makes it do).
    */
    struct UnitBench
    {
        // The order matters: the simulators come first because their port names go into the list,
        // the list is filled before the window opens and reads it, and the bundle is written last,
        // to a file that the chooser hook looks up when it is called.
        UnitBench (std::vector<UnitSetup> setups, uint32_t rate, std::size_t gongBytes = 6000, bool withNetworkPort = true,
                   const serial::PortList& morePorts = {})
        {
            // The index counts from 0 and the port names from 1, so units[1] is "VX40 AT PORT
            // (unit 2)" throughout the tests.
            for (std::size_t i = 0; i < setups.size(); ++i)
            {
                SimulatedIdentity identity;
                identity.serialNumber = setups[i].serial;
                identity.model = setups[i].model;
                units.push_back (std::make_unique<SimulatorOnPseudoTerminal> (rate, setups[i].fault, identity));
                // Gives the unit a list that differs from the bundle's. A test that expects a unit
                // to be left alone looks for exactly "+1 old\r\n" afterwards.
                units.back()->putFile ("phone_numbers.txt", "+1 old\r\n");

                const auto name = L"VX40 AT PORT (unit " + std::to_wstring (i + 1) + L")";
                ports.push_back (namedPort (name, units.back()->portName()));
            }

            // Listed, never ticked by themselves, never opened here.
            ports.push_back (namedPort (L"Serial Port (ttyS9)", L"/dev/vx40-test-no-such-port"));
            // The extra ports go after the units and the serial port, so ports[0] up to the number
            // of units stay the simulators; tests that unplug a unit erase by that index. The copy
            // in `listed` is what the window sees, while `ports` keeps the first list for plugging
            // a unit in again.
            ports.insert (ports.end(), morePorts.begin(), morePorts.end());
            *listed = ports;

            openWindow();

            // Added ports are chosen: a save test keeps the unit chosen.
            if (withNetworkPort)
            {
                EXPECT_TRUE (probe->portSelector().addNetworkPort (L"socket://127.0.0.1:9").empty());
            }

            contents = referenceContents (gongBytes);
            bundleFile = juce::File ((scratch.path() / "site-a.vx40unit").string());
            // EXPECT rather than ASSERT, since a fatal assertion returns from its function and
            // GoogleTest does not allow one in a constructor.
            EXPECT_TRUE (jobs::writeUnitBundle (jobs::LocalPath { bundleFile.getFullPathName().toStdString() }, contents,
                                              jobs::timestampNow(), VX40_VERSION).succeeded());
        }

        /** The window afresh, as the program starts again: it reads the bench's settings anew. */
        void openWindow()
        {
            // The command manager keeps a plain pointer to the window's command target, so it has
            // to let go of the old one before the window is destroyed. On the first call there is
            // no window yet and nothing to detach.
            if (content != nullptr)
                commands.setFirstCommandTarget (nullptr);

            // The probe was built on the window, so it goes before the window does.
            probe.reset();
            content.reset();

            // The lambda holds the shared list itself, not a copy of its ports: when list()
            // changes the contents, the window's next look finds them changed. Holding it by
            // shared_ptr also keeps the list alive for as long as the window may ask.
            content = std::make_unique<ui::MainContentComponent> (choosers.forWindow ([shared = listed] { return *shared; }));
            probe = std::make_unique<MainContentComponentProbe> (MainContentComponentProbe { *content });
            // Stands in for the file dialog: it notes the folder the dialog would have started in
            // and answers with the bundle. It reads bundleFile at the time of the call, so it may
            // be set here although the constructor fills bundleFile later. Opening a window sets
            // it afresh, so a test with its own chooser installs that afterwards.
            choosers.unitOpen = [this] (const juce::File& startIn) { chooserOpenedIn = startIn; return bundleFile; };

            // The command manager outlives each window, so the commands are registered with it
            // once; a new window only becomes its new target.
            if (! commandsRegistered)
                ui::registerCommands (commands);

            commandsRegistered = true;
            commands.setFirstCommandTarget (&content->commandTarget());
        }

        /** The ports present from now on, as the port watcher would find them. */
        void list (const serial::PortList& present)
        {
            *listed = present;
            // The new ports were copied into the shared list, not put in place of it, so the
            // window's own lambda already sees them; this makes the window look. Pumping then lets
            // what the window and an open dialog do about it finish before the test goes on.
            probe->refreshPorts();
            pumpMessages();
        }

        // Detaches the window before any member is destroyed. The members then go in reverse order
        // of declaration: the command manager, the probe, the window, the choosers the window
        // asks, then the simulators, and the environment and settings last. Moving a member
        // changes this order.
        ~UnitBench()
        {
            commands.setFirstCommandTarget (nullptr);
        }

        /** The command as a click on its menu item gives it; false when it is greyed out. */
        bool command (ui::CommandId id)
        {
            // Goes through the command manager rather than calling the window, so that a
            // greyed-out command is refused as in the menu. The false passed to invoke makes it
            // run at once instead of being posted, so its result is known here; pumping then
            // delivers the messages the command itself posted.
            juce::ApplicationCommandTarget::InvocationInfo info (id);
            info.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::fromMenu;
            const auto done = commands.invoke (info, false);
            pumpMessages();
            return done;
        }

        // Null when no dialog is open, which tests use to see that it closed. Ask again after a
        // close and a reopening rather than keeping the pointer.
        ui::UnitApplyDialog* dialog()   { return probe->unitApplyDialog(); }

        /** Start, and Yes to its question. */
        void start()
        {
            // The assertions here leave only this function, so callers wrap the call in
            // ASSERT_NO_FATAL_FAILURE to end the test as well. The question must be the ordinary
            // "Apply unit" one; the question for an empty list has another name and is answered by
            // hand in its test.
            auto* shown = dialog();
            ASSERT_NE (shown, nullptr);
            click (UnitApplyDialogProbe { *shown }.start());

            auto* question = showingAlert();
            ASSERT_NE (question, nullptr) << "Start asks first";
            EXPECT_EQ (question->getName(), "Apply unit");
            ASSERT_TRUE (answerAlert ("Yes"));
        }

        // The summary text is empty while units are being written and is filled at the end, so it
        // marks the end of a run. A summary still standing from earlier satisfies this at once: a
        // run that follows a check has to be waited for by its wording instead.
        bool waitForSummary (int limitMs = 120000)
        {
            return pumpUntil ([this] { return dialog() != nullptr && dialog()->summaryText().isNotEmpty(); }, limitMs);
        }

        /** Settings of the bench's own: the ticks and folders it leaves go with it. */
        OwnSettingsHome ownSettings;
        // Declared before stateHome, which takes its path, and so destroyed after it. With the
        // state home pointing here, a JobLog() made in a test reads the records of this bench's
        // window and not those of the account running the tests.
        TemporaryDirectory state { "vx40-joblog" };
        ScopedEnvironment stateHome { "XDG_STATE_HOME", state.path().string() };
        TemporaryDirectory scratch { "vx40-unit-bundle" };

        // Held by pointer, so a simulator stays where it is when the vector grows.
        std::vector<std::unique_ptr<SimulatorOnPseudoTerminal>> units;
        serial::PortList ports;                       // as listed at first
        std::shared_ptr<serial::PortList> listed = std::make_shared<serial::PortList>();
        bool commandsRegistered = false;
        TestCollaborators choosers;   // before the window, which asks them
        std::unique_ptr<ui::MainContentComponent> content;
        std::unique_ptr<MainContentComponentProbe> probe;
        juce::ApplicationCommandManager commands;
        jobs::UnitBundleContents contents;
        juce::File bundleFile;
        // Stays an empty juce::File until the chooser is first asked, and keeps an empty one if
        // the window had no earlier folder to offer.
        juce::File chooserOpenedIn;   // where the last Apply unit... dialog would have opened
    };

    /** The row of the bench's unit `i` (the list sorts the network port before them). */
    ui::UnitApplyRow& unitRow (UnitApplyDialogProbe& d, std::size_t i)
    {
        // Rows are looked up by name because their order is the dialog's own: with the network
        // port sorted first, unit 0 is not row 0. For example, i = 1 looks for "VX40 AT PORT (unit
        // 2)".
        const auto name = "VX40 AT PORT (unit " + juce::String ((int) i + 1) + ")";
        for (std::size_t r = 0; r < d.rowCount(); ++r)
            if (UnitApplyRowProbe { d.row (r) }.name() == name)
                return d.row (r);

        // A reference has to be returned, so after recording the failure the first row serves. The
        // test goes on but has already failed.
        ADD_FAILURE() << "no row " << name;
        return d.row (0);
    }

    // The "apply-unit" records among the last 50, in the order the log gives them. Checks are
    // logged as "check-unit" and saves as "save-unit", so they do not count here.
    std::vector<jobs::JobRecord> applyRecords()
    {
        std::vector<jobs::JobRecord> found;
        for (auto& record : jobs::JobLog().last (50))
            if (record.job == "apply-unit")
                found.push_back (record);
        return found;
    }
}

// The whole way through once: menu command, dialog, question, run, units, job log, closing and
// history. It answers the question by hand rather than with bench.start(), because it first looks
// at the wording and at the units' silence.
TEST (UnitApply, ThreeUnitsFromTheMenuEachEndHoldingTheBundleByteForByte)
{
    UnitBench bench ({ { sim::Fault::none, "SIM-A" }, { sim::Fault::none, "SIM-B" }, { sim::Fault::none, "SIM-C" } }, 0);

    ASSERT_TRUE (bench.command (ui::applyUnit));
    auto* dialog = bench.dialog();
    ASSERT_NE (dialog, nullptr) << "the dialog shows after the bundle passed its check";
    UnitApplyDialogProbe d { *dialog };

    // The bundle's summary names the reference unit and every file with its size.
    EXPECT_TRUE (d.bundleSummary().contains ("site-a.vx40unit")) << d.bundleSummary();
    EXPECT_TRUE (d.bundleSummary().contains ("serial REF00001")) << d.bundleSummary();
    // The summary lists a file as its name, two spaces and its size in JUCE's wording, so the
    // expected text is built by the same JUCE function rather than spelled out.
    for (const auto& file : bench.contents.files)
        EXPECT_TRUE (d.bundleSummary().contains (juce::String (file.deviceName) + "  "
                                                 + juce::File::descriptionOfSizeInBytes ((juce::int64) file.bytes.size())))
            << file.deviceName << " in " << d.bundleSummary();
    EXPECT_TRUE (d.readBack().getToggleState()) << "each file is checked unless told otherwise";

    // One row a listed port: the three AT PORTs ticked, the other two listed unticked.
    ASSERT_EQ (d.rowCount(), 5u);
    // Counted as well as compared: the loop alone would also pass if no row were named "AT PORT".
    // The five rows are three units, the serial port and the network port.
    int ticked = 0;
    for (std::size_t i = 0; i < d.rowCount(); ++i)
    {
        UnitApplyRowProbe row { d.row (i) };
        const auto isAt = row.name().contains ("AT PORT");
        EXPECT_EQ (row.tick().getToggleState(), isAt) << row.name();
        ticked += isAt ? 1 : 0;
    }
    EXPECT_EQ (ticked, 3);

    click (d.start());
    auto* question = showingAlert();
    ASSERT_NE (question, nullptr);
    EXPECT_TRUE (alertMessage (*question).startsWith ("Write 3 files of site-a.vx40unit to 3 units? Their files of the same names are replaced."))
        << alertMessage (*question);
    // showingAlert gives the box by a more general type; the list of units belongs to
    // ui::QuestionBox, so the cast has to succeed before getListed is used.
    ASSERT_NE (dynamic_cast<ui::QuestionBox*> (question), nullptr);
    EXPECT_EQ (dynamic_cast<ui::QuestionBox*> (question)->getListed(),
               juce::StringArray ({ "VX40 AT PORT (unit 1)", "VX40 AT PORT (unit 2)", "VX40 AT PORT (unit 3)" }))
        << "the question names every unit it will write, by its row's name";
    // The simulators record the commands they receive, so an empty record shows that opening the
    // dialog and asking the question sent nothing.
    for (const auto& unit : bench.units)
        EXPECT_TRUE (unit->commands().empty()) << "nothing is sent before the answer";
    ASSERT_TRUE (answerAlert ("Yes"));

    // The window's own jobs wait meanwhile, greyed out as during any job.
    EXPECT_TRUE (bench.content->isTransferRunning());
    // command() returns false for a greyed-out item, so these two lines fail if the window would
    // start a second job while the units are being written.
    EXPECT_FALSE (bench.command (ui::readList));
    EXPECT_FALSE (bench.command (ui::saveUnit));
    EXPECT_FALSE (bench.probe->readButton().isEnabled());

    ASSERT_TRUE (bench.waitForSummary()) << "the run never ended";
    EXPECT_EQ (dialog->summaryText(), "3 of 3 units applied");

    for (std::size_t i = 0; i < 3; ++i)
    {
        UnitApplyRowProbe row { unitRow (d, i) };
        // The serials follow the units' index: 'A' + 0 gives SIM-A, 'A' + 2 gives SIM-C. A row
        // that showed another unit's answer would fail here.
        EXPECT_EQ (unitRow (d, i).identityText(), "serial SIM-" + juce::String::charToString ((juce::juce_wchar) ('A' + i))
                                                   + ", firmware 1.0.0-sim, model VX40")
            << "the row says which physical unit answered on it";
        const auto outcome = unitRow (d, i).outcomeText();
        EXPECT_FALSE (outcome.contains ("ERROR")) << outcome;
        EXPECT_EQ (outcome, "Unit applied: phone_numbers.txt, gong.mp3, gongR.mp3 written and checked")
            << "the status names every file's fate: no second line repeats it";
        EXPECT_EQ (row.barText(), "Done");

        // Compared with the simulator's own store rather than with what the row reports, so the
        // row's words and the unit's contents are checked separately.
        for (const auto& file : bench.contents.files)
            EXPECT_EQ (bench.units[i]->file (file.deviceName), file.bytes) << file.deviceName << " on unit " << i + 1;
    }

    // The unticked rows were left alone.
    for (std::size_t r = 0; r < d.rowCount(); ++r)
    {
        if (! UnitApplyRowProbe { d.row (r) }.tick().getToggleState())
        {
            EXPECT_EQ (d.row (r).outcomeText(), "Not applied (not ticked)") << UnitApplyRowProbe { d.row (r) }.name();
        }
    }

    // Each unit in the job log, as the window records its jobs.
    const auto records = applyRecords();
    // One record for a unit, not one for the run or for each file. Its local file is the bundle,
    // although three files were written out of it.
    ASSERT_EQ (records.size(), 3u);
    juce::StringArray names;
    for (const auto& record : records)
    {
        EXPECT_EQ (record.outcome, "succeeded") << record.status;
        EXPECT_EQ (record.localFile, bench.bundleFile.getFullPathName().toStdString());
        EXPECT_GT (record.bytes, 0u);
        names.add (record.portName);
    }
    // Sorted before comparing, so the test does not depend on which unit finished first.
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "VX40 AT PORT (unit 1)", "VX40 AT PORT (unit 2)", "VX40 AT PORT (unit 3)" }));

    // Cancel has become Close, and closes at once.
    EXPECT_EQ (d.cancel().getButtonText(), "Close");
    EXPECT_FALSE (bench.content->isTransferRunning()) << "the window's controls are back";
    EXPECT_TRUE (bench.probe->readButton().isEnabled());
    // While the dialog is open the status line only points to it; after it is closed the same line
    // carries the summary, as checked further down.
    EXPECT_EQ (bench.probe->statusText(), "Unit bundle applied (see the Apply Unit dialog)");
    click (d.cancel());
    pumpMessages();
    EXPECT_EQ (showingAlert(), nullptr);
    EXPECT_EQ (bench.dialog(), nullptr);

    // Closed, the dialog is no place to look: the status line says what it came to.
    EXPECT_EQ (bench.probe->statusText(), "site-a.vx40unit: 3 of 3 units applied");

    // The history (Ctrl+H) names each unit by the serial number it gave.
    EXPECT_TRUE (bench.content->keyPressed (juce::KeyPress ('H', juce::ModifierKeys::ctrlModifier, 0)));
    pumpMessages();
    auto* history = bench.probe->history();
    ASSERT_NE (history, nullptr);
    juce::StringArray serials;
    // The serials are read from the history's first three rows and sorted, again because the order
    // in which the units ended is not fixed.
    for (int row = 0; row < 3; ++row)
        serials.add (history->cellText (row, ui::JobHistoryView::unitColumn));
    serials.sort (false);
    EXPECT_EQ (serials, juce::StringArray ({ "SIM-A", "SIM-B", "SIM-C" }));
    // Closes the history window and lets the message loop finish with it before the bench takes
    // the main window down.
    bench.probe->historyWindow()->exitModalState (0);
    pumpMessages();
}

// Unit 2 refuses writes while its neighbours work. The test checks that its failure stays in its
// own row, in the summary and in its own log record, and that the report counts it.
TEST (UnitApply, AUnitThatFailsFailsAloneInItsRow)
{
    UnitBench bench ({ { sim::Fault::none, "SIM-A" }, { sim::Fault::writeError, "SIM-B" }, { sim::Fault::none, "SIM-C" } }, 0);

    // The report's file: named without an ending, it becomes the page.
    const auto reportFile = juce::File (bench.scratch.path().string()).getChildFile ("site-a-report");
    // The chooser is set before the run, since the Report button asks it as soon as it is clicked.
    // It answers with a name that has no ending, and the page is then expected as
    // site-a-report.html.
    bench.choosers.reportFile = [reportFile] { return reportFile; };

    ASSERT_TRUE (bench.command (ui::applyUnit));
    EXPECT_FALSE (UnitApplyDialogProbe { *bench.dialog() }.report().isVisible()) << "no report before a run";
    ASSERT_NO_FATAL_FAILURE (bench.start());
    ASSERT_TRUE (bench.waitForSummary());

    UnitApplyDialogProbe d { *bench.dialog() };
    EXPECT_EQ (bench.dialog()->summaryText(), "2 of 3 units applied; failed: VX40 AT PORT (unit 2)");

    // After the run, "Report…" writes the fit-out report of this bundle from the log.
    ASSERT_TRUE (d.report().isShowing());
    click (d.report());
    const auto page = reportFile.withFileExtension ("html");
    ASSERT_TRUE (page.existsAsFile());
    EXPECT_TRUE (page.loadFileAsString().contains ("2 of 3 units hold site-a.vx40unit, checked")) << page.loadFileAsString();
    // The report's line is added behind the summary rather than replacing it, so the failed unit
    // stays named.
    EXPECT_EQ (bench.dialog()->summaryText(), "2 of 3 units applied; failed: VX40 AT PORT (unit 2). Report written: site-a-report.html");

    for (std::size_t i = 0; i < 3; ++i)
    {
        const auto outcome = unitRow (d, i).outcomeText();
        const auto failing = i == 1;
        EXPECT_EQ (outcome.startsWith ("ERROR"), failing) << outcome;
        EXPECT_EQ (UnitApplyRowProbe { unitRow (d, i) }.barText(), failing ? "Failed" : "Done");

        // For unit 2 the comparison has to be false for all three files: the list could not be
        // written and the gongs were not reached. For units 1 and 3 it has to be true for all
        // three.
        for (const auto& file : bench.contents.files)
            EXPECT_EQ (bench.units[i]->file (file.deviceName) == file.bytes, ! failing) << file.deviceName << " on unit " << i + 1;
    }

    // Its first file failed: the others were never reached.
    EXPECT_TRUE (unitRow (d, 1).outcomeText().contains ("not reached: gong.mp3, gongR.mp3")) << unitRow (d, 1).outcomeText();

    const auto records = applyRecords();
    ASSERT_EQ (records.size(), 3u);
    // The failed unit leaves a record as well, so there are three records of which two succeeded.
    EXPECT_EQ (std::count_if (records.begin(), records.end(), [] (const auto& r) { return r.outcome == "succeeded"; }), 2);
}

// Cancel during a run has two answers and two ways to be asked, by the button and by the window's
// close button. The test takes "Keep writing" by the first and "Stop writing" by the second.
TEST (UnitApply, CancelAsksBeforeItStopsWritesAndTheStoppedUnitsSaySo)
{
    // At the line's rate, a 40 KB gong takes seconds: the run is surely on when Cancel is pressed.
    UnitBench bench ({ { sim::Fault::none, "SIM-A" }, { sim::Fault::none, "SIM-B" }, { sim::Fault::none, "SIM-C" } },
                     lineRate, 40 * 1024);

    ASSERT_TRUE (bench.command (ui::applyUnit));
    ASSERT_NO_FATAL_FAILURE (bench.start());
    UnitApplyDialogProbe d { *bench.dialog() };

    // Waiting for this very text puts the run at a known place: unit 1 has its phone list and is
    // in the middle of the first gong. The outcomes expected at the end (list written, gong.mp3
    // incomplete, gongR.mp3 not reached) rest on that.
    ASSERT_TRUE (pumpUntil ([&] { return UnitApplyRowProbe { unitRow (d, 0) }.barText() == "Writing gong.mp3"; }, 60000))
        << UnitApplyRowProbe { unitRow (d, 0) }.barText();
    EXPECT_TRUE (unitRow (d, 0).identityText().startsWith ("serial SIM-A, firmware 1.0.0-sim"))
        << "shown as soon as the unit has said it, long before its end: " << unitRow (d, 0).identityText();

    // No: the units write on.
    click (d.cancel());
    auto* question = showingAlert();
    ASSERT_NE (question, nullptr) << "Cancel asks before it stops writes";
    EXPECT_EQ (question->getName(), "Stop Writing");
    EXPECT_TRUE (alertMessage (*question).contains ("stays incomplete")) << alertMessage (*question);
    ASSERT_TRUE (answerAlert ("Keep writing"));
    // Pumps for 300 ms, well below the 3.6 seconds or so that one gong takes, so that the run is
    // still on and a stop that came in spite of the answer would have time to show.
    pumpMessages (300);
    EXPECT_TRUE (bench.dialog()->isRunning());
    EXPECT_TRUE (bench.dialog()->summaryText().isEmpty());

    // The window's close button asks the same.
    bench.probe->unitApplyWindow()->closeButtonPressed();
    ASSERT_NE (showingAlert(), nullptr);
    ASSERT_TRUE (answerAlert ("Stop writing"));

    ASSERT_TRUE (bench.waitForSummary (60000));
    // A stopped unit counts as failed and is named, so the summary reads 0 of 3 rather than
    // leaving the stopped units out.
    EXPECT_EQ (bench.dialog()->summaryText(),
               "0 of 3 units applied; failed: VX40 AT PORT (unit 1), VX40 AT PORT (unit 2), VX40 AT PORT (unit 3)");

    // Only unit 1 was waited for, yet the same fates are expected of all three. That holds because
    // the units are written side by side at the same rate; a change to writing them one after
    // another would show here.
    for (std::size_t i = 0; i < 3; ++i)
    {
        const auto outcome = unitRow (d, i).outcomeText();
        EXPECT_TRUE (outcome.contains ("incomplete: gong.mp3")) << outcome;
        EXPECT_TRUE (outcome.contains ("not reached: gongR.mp3")) << outcome;
        EXPECT_EQ (bench.units[i]->file ("phone_numbers.txt"), bench.contents.files[0].bytes) << "written before the stop";
    }
}

namespace
{
    /** Presses a row's tick as the operator does: it toggles, then tells the dialog. */
    void toggle (juce::ToggleButton& tick)
    {
        // triggerClick posts the click instead of carrying it out, so the tick has not changed
        // until the messages are pumped. Setting the toggle state directly would skip the click
        // that an operator makes.
        tick.triggerClick();
        pumpMessages();
    }

    // The alert now showing as a question box, or null if nothing shows or it is some other kind
    // of box.
    ui::QuestionBox* showingQuestion()
    {
        return dynamic_cast<ui::QuestionBox*> (showingAlert());
    }
}

// Looks at the question's list when it is longer than the box shows at once. The answer is No, so
// neither the units nor the made-up ports are opened.
TEST (UnitApply, TheQuestionListsEveryUnitItWillWriteAndALongListScrolls)
{
    // Fourteen "AT PORT"s are ticked: three units, eleven ports that are not
    // there (answered No, nothing opens them).
    serial::PortList spares;
    // The names run from "spare 101" to "spare 111", the same length throughout, so they sort
    // alike as text and as numbers.
    for (int i = 1; i <= 11; ++i)
        spares.push_back (namedPort (L"VX40 AT PORT (spare " + std::to_wstring (100 + i) + L")",
                                     L"/dev/vx40-test-no-such-port-" + std::to_wstring (i)));

    UnitBench bench ({ { sim::Fault::none, "SIM-A" }, { sim::Fault::none, "SIM-B" }, { sim::Fault::none, "SIM-C" } }, 0,
                     6000, true, spares);

    ASSERT_TRUE (bench.command (ui::applyUnit));
    UnitApplyDialogProbe d { *bench.dialog() };
    click (d.start());

    auto* question = showingQuestion();
    ASSERT_NE (question, nullptr);
    EXPECT_TRUE (alertMessage (*question).startsWith ("Write 3 files of site-a.vx40unit to 14 units?")) << alertMessage (*question);

    // A reference into the question itself, so it is used only before the question is answered.
    const auto& listed = question->getListed();
    ASSERT_EQ (listed.size(), 14);
    for (std::size_t r = 0; r < d.rowCount(); ++r)
    {
        UnitApplyRowProbe row { d.row (r) };
        // Checks both ways: a ticked row must be in the list and an unticked one must not.
        // Together with the size of 14 this leaves no room for a name without a row.
        EXPECT_EQ (listed.contains (row.name()), row.tick().getToggleState()) << row.name();
    }

    // A dozen show at once, inside the box; the rest scroll.
    const auto area = question->getListArea();
    EXPECT_TRUE (question->getLocalBounds().contains (area));
    // With 20 as the height of a line, fourteen lines need 280. The area must be lower than that
    // but hold listedAtOnce lines, which for a dozen is 240.
    EXPECT_LT (area.getHeight(), 14 * 20);
    EXPECT_GE (area.getHeight(), ui::QuestionBox::listedAtOnce * 20);

    ASSERT_TRUE (answerAlert ("No"));
    for (const auto& unit : bench.units)
        EXPECT_TRUE (unit->commands().empty());
}

// Ports change while the dialog is open. A row whose port went stays, marked and without its tick;
// a port that came gets a row but no tick, so that a unit plugged in late is not written without
// the operator choosing it.
TEST (UnitApply, APortThatGoesIsMarkedUnpluggedAndNotWrittenAndOneThatComesIsAddedUnticked)
{
    UnitBench bench ({ { sim::Fault::none, "SIM-A" }, { sim::Fault::none, "SIM-B" }, { sim::Fault::none, "SIM-C" } }, 0);

    ASSERT_TRUE (bench.command (ui::applyUnit));
    UnitApplyDialogProbe d { *bench.dialog() };
    ASSERT_TRUE (UnitApplyRowProbe { unitRow (d, 1) }.tick().getToggleState());

    // Unit 2's port goes while Start's question names it: the question goes with it.
    click (d.start());
    ASSERT_NE (showingQuestion(), nullptr);
    ASSERT_TRUE (showingQuestion()->getListed().contains ("VX40 AT PORT (unit 2)"));

    // A copy, so bench.ports still has the full list. The units stand first in it and in order, so
    // begin() + 1 is unit 2.
    auto present = bench.ports;
    present.erase (present.begin() + 1);
    const auto newcomer = namedPort (L"VX40 AT PORT (newcomer)", L"/dev/vx40-test-no-such-port-new");
    present.push_back (newcomer);
    bench.list (present);

    EXPECT_EQ (showingAlert(), nullptr) << "a question naming a unit that went is no longer the question";
    EXPECT_TRUE (unitRow (d, 1).isUnplugged());
    EXPECT_FALSE (UnitApplyRowProbe { unitRow (d, 1) }.tick().getToggleState());
    EXPECT_FALSE (UnitApplyRowProbe { unitRow (d, 1) }.tick().isEnabled()) << "an unplugged row takes no tick";
    EXPECT_TRUE (unitRow (d, 1).outcomeText().contains ("Unplugged")) << unitRow (d, 1).outcomeText();
    EXPECT_TRUE (UnitApplyRowProbe { unitRow (d, 1) }.nameShown().endsWith ("unplugged")) << UnitApplyRowProbe { unitRow (d, 1) }.nameShown();

    // The port that came has a row, unticked, though it is an "AT PORT".
    int newRows = 0;
    // Searched by hand because unitRow knows only the names of the bench's own units. Counting the
    // matches also catches a port that was given two rows.
    for (std::size_t r = 0; r < d.rowCount(); ++r)
    {
        UnitApplyRowProbe row { d.row (r) };
        if (row.name() == "VX40 AT PORT (newcomer)")
        {
            ++newRows;
            EXPECT_FALSE (row.tick().getToggleState());
            EXPECT_TRUE (row.tick().isEnabled());
        }
    }
    EXPECT_EQ (newRows, 1);

    // Asked again: only the units still there.
    click (d.start());
    ASSERT_NE (showingQuestion(), nullptr);
    EXPECT_EQ (showingQuestion()->getListed(), juce::StringArray ({ "VX40 AT PORT (unit 1)", "VX40 AT PORT (unit 3)" }));
    ASSERT_TRUE (answerAlert ("Yes"));
    ASSERT_TRUE (bench.waitForSummary());

    // The unplugged unit is not part of the total: two units were asked about, so it is 2 of 2 and
    // not 2 of 3.
    EXPECT_EQ (bench.dialog()->summaryText(), "2 of 2 units applied");
    EXPECT_TRUE (bench.units[1]->commands().empty()) << "the unit whose port went was never written";
    EXPECT_EQ (bench.units[1]->file ("phone_numbers.txt"), "+1 old\r\n");
    // Before the run the row said that the unit was unplugged; after it, the row says what that
    // meant for the run, as the unticked rows do.
    EXPECT_EQ (unitRow (d, 1).outcomeText(), "Not applied (unplugged)");
    EXPECT_EQ (bench.units[2]->file ("gong.mp3"), bench.contents.files[1].bytes);
}

// The ticks are changed against their defaults in both directions, one "AT PORT" off and the
// network port on, so that a dialog which simply ticked its defaults again would fail either way.
// Cancelling without a run must keep them too.
TEST (UnitApply, TicksComeBackAsTheyWereLeftInANewDialogAndANewWindow)
{
    UnitBench bench ({ { sim::Fault::none, "SIM-A" }, { sim::Fault::none, "SIM-B" } }, 0);

    ASSERT_TRUE (bench.command (ui::applyUnit));
    EXPECT_EQ (bench.chooserOpenedIn, juce::File()) << "no bundle was chosen before";

    {
        // The probe refers to this dialog, so it lives in a block of its own that ends once the
        // dialog is closed.
        UnitApplyDialogProbe d { *bench.dialog() };
        toggle (UnitApplyRowProbe { unitRow (d, 0) }.tick());   // unit 1 left out

        for (std::size_t r = 0; r < d.rowCount(); ++r)
            if (UnitApplyRowProbe { d.row (r) }.name().contains ("127.0.0.1"))
                toggle (UnitApplyRowProbe { d.row (r) }.tick());   // the network unit put in

        click (d.cancel());
        pumpMessages();
        ASSERT_EQ (bench.dialog(), nullptr);
    }

    // Reads the ticks of whichever dialog is open at the time of the call, keyed by row name, so
    // that the order of the rows does not matter when a dialog is opened again.
    const auto ticksOf = [&bench]
    {
        std::map<juce::String, bool> ticks;
        UnitApplyDialogProbe d { *bench.dialog() };
        for (std::size_t r = 0; r < d.rowCount(); ++r)
            ticks[UnitApplyRowProbe { d.row (r) }.name()] = UnitApplyRowProbe { d.row (r) }.tick().getToggleState();
        return ticks;
    };

    // Finds the network row by its address, so the test need not know the full name the window
    // gives such a port. With no such row it returns an empty name, which has no tick, and the
    // expectation that uses it fails.
    const auto networkName = [&bench]
    {
        UnitApplyDialogProbe d { *bench.dialog() };
        for (std::size_t r = 0; r < d.rowCount(); ++r)
            if (UnitApplyRowProbe { d.row (r) }.name().contains ("127.0.0.1"))
                return UnitApplyRowProbe { d.row (r) }.name();
        return juce::String();
    };

    // Shared by both reopenings; `when` tells in a failure which of them it was. The ASSERT leaves
    // only this lambda, which it can do because the lambda returns nothing.
    const auto expectAsLeft = [&] (const char* when)
    {
        ASSERT_NE (bench.dialog(), nullptr) << when;
        auto ticks = ticksOf();
        EXPECT_FALSE (ticks["VX40 AT PORT (unit 1)"]) << when << ": unticked by the operator, not ticked again";
        EXPECT_TRUE (ticks["VX40 AT PORT (unit 2)"]) << when;
        EXPECT_TRUE (ticks[networkName()]) << when << ": ticked by the operator";
        EXPECT_FALSE (ticks["Serial Port (ttyS9)"]) << when;
    };

    ASSERT_TRUE (bench.command (ui::applyUnit));
    expectAsLeft ("the next opening");
    // The folder was empty at the first opening. Now it must be that of the bundle chosen then,
    // although nothing was applied from it.
    EXPECT_EQ (bench.chooserOpenedIn, bench.bundleFile.getParentDirectory()) << "the chooser opens where the last bundle was";
    click (UnitApplyDialogProbe { *bench.dialog() }.cancel());
    pumpMessages();

    // The program started again: from its settings.
    bench.openWindow();
    ASSERT_TRUE (bench.command (ui::applyUnit));
    expectAsLeft ("a new window");
    EXPECT_EQ (bench.chooserOpenedIn, bench.bundleFile.getParentDirectory());
    click (UnitApplyDialogProbe { *bench.dialog() }.cancel());
    pumpMessages();

    // The dialog was opened three times and cancelled each time, so the units must not have
    // received a single command.
    for (const auto& unit : bench.units)
        EXPECT_TRUE (unit->commands().empty()) << "nothing ran";
}

// Follows a failed unit through unplugging, plugging in again and a retry. The summary after the
// retry has to count the units that succeeded the first time as well.
TEST (UnitApply, RetryWritesTheFailedUnitsOnlyAfterAskingAndTheSummaryCoversAll)
{
    UnitBench bench ({ { sim::Fault::none, "SIM-A" }, { sim::Fault::writeError, "SIM-B" }, { sim::Fault::none, "SIM-C" } }, 0);

    ASSERT_TRUE (bench.command (ui::applyUnit));
    UnitApplyDialogProbe d { *bench.dialog() };
    EXPECT_FALSE (d.retry().isVisible()) << "nothing to retry before a run";

    ASSERT_NO_FATAL_FAILURE (bench.start());
    ASSERT_TRUE (bench.waitForSummary());
    EXPECT_EQ (bench.dialog()->summaryText(), "2 of 3 units applied; failed: VX40 AT PORT (unit 2)");
    ASSERT_TRUE (d.retry().isVisible());
    ASSERT_TRUE (d.retry().isEnabled());

    // How many commands each unit had received when the first run ended. A unit that is not
    // retried must still have this count at the end, which also rules out merely opening it again.
    const auto sentBefore = [&bench]
    {
        std::vector<std::size_t> counts;
        for (const auto& unit : bench.units)
            counts.push_back (unit->commands().size());
        return counts;
    }();

    // The failed unit taken away: nothing to retry; back (mended): its outcome stayed, Retry is there again.
    const auto failedOutcome = unitRow (d, 1).outcomeText();
    auto withoutIt = bench.ports;
    withoutIt.erase (withoutIt.begin() + 1);
    bench.list (withoutIt);
    EXPECT_FALSE (d.retry().isEnabled()) << "an unplugged unit is not retried";
    EXPECT_EQ (unitRow (d, 1).outcomeText(), failedOutcome) << "its outcome stays; the name says it is unplugged";
    // The repair is made while the port is away, so the retry meets a unit that accepts writes.
    // The name and the port are the same as before, and by them the row is known again when
    // bench.ports is listed once more.
    bench.units[1]->simulator.setFault (sim::Fault::none);
    bench.list (bench.ports);
    EXPECT_TRUE (d.retry().isEnabled());

    // Retry asks first, naming it alone.
    click (d.retry());
    auto* question = showingQuestion();
    ASSERT_NE (question, nullptr) << "Retry asks first, as Start does";
    // Only the first line is compared; what follows the line break in the question is left open.
    EXPECT_EQ (alertMessage (*question).upToFirstOccurrenceOf ("\n", false, false),
               "Write 3 files of site-a.vx40unit again to the unit that failed? Their files of the same names are replaced.");
    EXPECT_EQ (question->getListed(), juce::StringArray ({ "VX40 AT PORT (unit 2)" }));

    // No: nothing happens.
    ASSERT_TRUE (answerAlert ("No"));
    EXPECT_EQ (bench.units[1]->commands().size(), sentBefore[1]);

    click (d.retry());
    ASSERT_TRUE (answerAlert ("Yes"));
    // The finished first run had a summary, so this wait works only because a retry empties it
    // when it starts. If the old text stayed, the next line would read "2 of 3".
    ASSERT_TRUE (pumpUntil ([&] { return bench.dialog()->summaryText().isNotEmpty(); }, 120000));

    EXPECT_EQ (bench.dialog()->summaryText(), "3 of 3 units applied");
    EXPECT_FALSE (d.retry().isVisible()) << "nothing left to retry";
    EXPECT_EQ (bench.units[0]->commands().size(), sentBefore[0]) << "a unit that succeeded is not written again";
    EXPECT_EQ (bench.units[2]->commands().size(), sentBefore[2]);
    for (const auto& file : bench.contents.files)
        EXPECT_EQ (bench.units[1]->file (file.deviceName), file.bytes) << file.deviceName;

    EXPECT_EQ (unitRow (d, 0).outcomeText(), "Unit applied: phone_numbers.txt, gong.mp3, gongR.mp3 written and checked")
        << "the rows not retried keep their outcome";
    EXPECT_EQ (unitRow (d, 1).outcomeText(), "Unit applied: phone_numbers.txt, gong.mp3, gongR.mp3 written and checked");
    // Three records from the first run and one from the retry: 3 + 1 = 4. The retry adds a record
    // and does not replace the failed one.
    EXPECT_EQ (applyRecords().size(), 4u) << "each unit's run logged, the retry's too";
}

// The bundle's reference is a VX40 and the second unit says it is a VX41. By default it is refused
// after it has named itself and before anything is written; the dialog's tick lifts this for the
// retry.
TEST (UnitApply, AUnitOfAnotherModelIsLeftAloneUntilTheDialogsTickSaysOtherwise)
{
    UnitBench bench ({ { sim::Fault::none, "SIM-A" }, { sim::Fault::none, "SIM-X", "VX41" } }, 0);

    ASSERT_TRUE (bench.command (ui::applyUnit));
    UnitApplyDialogProbe d { *bench.dialog() };
    EXPECT_EQ (d.anotherModel().getButtonText(), "Apply to units of another model");
    EXPECT_FALSE (d.anotherModel().getToggleState()) << "off unless the operator says";

    ASSERT_NO_FATAL_FAILURE (bench.start());
    ASSERT_TRUE (bench.waitForSummary());

    // The row says why, and how in this window: by its tick, never by a command-line option.
    const auto outcome = unitRow (d, 1).outcomeText();
    EXPECT_EQ (outcome.upToFirstOccurrenceOf ("\n", false, false),
               "Unit left untouched: its model is VX41, the bundle's is VX40 (tick \"Apply to units of another model\" to apply it anyway)");
    // A leading double hyphen would be the mark of a command-line option, which is of no use to
    // someone at this window.
    EXPECT_FALSE (outcome.contains ("--")) << outcome;
    EXPECT_EQ (unitRow (d, 1).identityText(), "serial SIM-X, firmware 1.0.0-sim, model VX41");
    // The list the bench put there at the start is still in place, so the refusal came before the
    // first write.
    EXPECT_EQ (bench.units[1]->file ("phone_numbers.txt"), "+1 old\r\n");

    const auto records = applyRecords();
    ASSERT_EQ (records.size(), 2u);
    // The refused unit is logged too, so there are two records for two units. The record is found
    // by its cause, since the order of the records is not relied on.
    int refusedRecords = 0;
    for (const auto& record : records)
    {
        if (record.cause == "modelMismatch")
        {
            ++refusedRecords;
            EXPECT_EQ (juce::String (record.status), outcome.upToFirstOccurrenceOf ("\n", false, false)) << "the log keeps what the row said";
        }
    }
    EXPECT_EQ (refusedRecords, 1);

    // Ticked, and retried: written.
    ASSERT_TRUE (d.anotherModel().isEnabled()) << "the options may change before a retry";
    toggle (d.anotherModel());
    click (d.retry());
    ASSERT_TRUE (answerAlert ("Yes"));
    ASSERT_TRUE (pumpUntil ([&] { return bench.dialog()->summaryText().isNotEmpty(); }, 120000));
    // The refusal counted as a failure, so Retry took that unit up again, and the summary covers
    // both units although only one was written this time.
    EXPECT_EQ (bench.dialog()->summaryText(), "2 of 2 units applied");
    EXPECT_EQ (bench.units[1]->file ("gong.mp3"), bench.contents.files[1].bytes);
}


// The bundle is checked before the dialog is shown, so a damaged one ends in a notice and a status
// line, without a dialog and without a unit being asked anything.
TEST (UnitApply, ARefusedBundleSaysWhyAndNothingElseHappens)
{
    UnitBench bench ({ { sim::Fault::none, "SIM-A" } }, 0);

    // The bundle's gong changed after it was made: its checksum no longer holds.
    auto bytes = bytesOf (bench.bundleFile);
    // Looks for 64 bytes from inside the gong, from its byte 100 on, in the bundle file. A stretch
    // that long marks the place in the gong's contents and not in a header or in the other gong.
    // It relies on the gong's bytes standing in the bundle unchanged.
    const auto gongAt = bytes.find (bench.contents.files[1].bytes.substr (100, 64));
    ASSERT_NE (gongAt, std::string::npos);
    // Exclusive-or with a value other than zero always changes the byte, whatever it was: 0x00
    // becomes 0x55 and 0x55 becomes 0x00. The file's length stays the same, so it is the contents
    // that no longer match.
    bytes[gongAt] = (char) (bytes[gongAt] ^ 0x55);
    bench.bundleFile.replaceWithData (bytes.data(), bytes.size());

    ASSERT_TRUE (bench.command (ui::applyUnit));
    EXPECT_EQ (bench.dialog(), nullptr) << "no dialog for a refused bundle";

    auto* notice = showingAlert();
    ASSERT_NE (notice, nullptr);
    EXPECT_TRUE (alertMessage (*notice).contains ("gong.mp3")) << alertMessage (*notice);
    EXPECT_TRUE (bench.probe->statusText().contains ("site-a.vx40unit cannot be applied")) << bench.probe->statusText();
    ASSERT_TRUE (answerAlert ("OK"));

    EXPECT_TRUE (bench.units[0]->commands().empty()) << "no port was opened";
    EXPECT_FALSE (bench.content->isTransferRunning());
}

// An empty list is a valid bundle with a far-reaching effect, so the question is a different one,
// and its default answer must be No. The test asks twice: first it presses Return, then it clicks
// Yes.
TEST (UnitApply, ABundleWhoseListHoldsNoNumberAsksTheEmptyListQuestionWhichReturnAnswersNo)
{
    UnitBench bench ({ { sim::Fault::none, "SIM-A" }, { sim::Fault::none, "SIM-B" } }, 0);

    // The same bundle, its list only a comment: applied, it empties every unit's list.
    bench.contents.files[0].bytes = "# none\r\n";
    // Written over the bench's bundle under the same name, so the chooser hook hands out the new
    // one without being changed.
    ASSERT_TRUE (jobs::writeUnitBundle (jobs::LocalPath { bench.bundleFile.getFullPathName().toStdString() }, bench.contents,
                                      jobs::timestampNow(), VX40_VERSION).succeeded());

    ASSERT_TRUE (bench.command (ui::applyUnit));
    ASSERT_NE (bench.dialog(), nullptr) << "the dialog asks rather than refusing the bundle";
    UnitApplyDialogProbe d { *bench.dialog() };

    // The order matters: Return comes first and must leave the units without a command, which
    // could no longer be seen once Yes has written to them.
    for (const auto* key : { "return", "yes" })
    {
        click (d.start());
        auto* question = showingQuestion();
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (question->getName(), "Confirm Overwrite");
        EXPECT_TRUE (alertMessage (*question).startsWith ("The list is empty. Write an empty list to 2 units, removing every number on them?"))
            << alertMessage (*question);
        EXPECT_EQ (question->getListed(), juce::StringArray ({ "VX40 AT PORT (unit 1)", "VX40 AT PORT (unit 2)" }));

        // The key is a C string, so it is wrapped to compare the text rather than the pointers.
        if (juce::String (key) == "return")
        {
            ASSERT_TRUE (pressKeyInAlert (juce::KeyPress (juce::KeyPress::returnKey)));
            pumpMessages();
            EXPECT_EQ (showingAlert(), nullptr);
            for (const auto& unit : bench.units)
                EXPECT_TRUE (unit->commands().empty()) << "Return answered No: nothing was opened";
        }
        else
        {
            ASSERT_TRUE (answerAlert ("Yes"));
        }
    }

    ASSERT_TRUE (bench.waitForSummary());
    for (const auto& unit : bench.units)
        EXPECT_EQ (unit->file ("phone_numbers.txt"), "# none\r\n") << "Yes writes the list the bundle holds";
}

// The bundle's file does not exist. What is tested is how the notice is laid out: a long path must
// not push the words of the sentence apart.
TEST (UnitApply, ABundleThatCannotBeReadIsRefusedInWholeWords)
{
    UnitBench bench ({ { sim::Fault::none, "SIM-A" } }, 0);
    const auto missing = bench.bundleFile.getSiblingFile ("site-b-of-a-long-name.vx40unit");
    // Replaces the bench's chooser for this test and ignores the starting folder, so
    // chooserOpenedIn is not filled here.
    bench.choosers.unitOpen = [missing] (const juce::File&) { return missing; };

    ASSERT_TRUE (bench.command (ui::applyUnit));
    auto* box = showingQuestion();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Unit Bundle Refused");

    // Every word of the sentence on a line whole: none is broken inside.
    juce::StringArray shownWords;
    // Each shown line is split at its spaces by itself. A word broken over two lines would give
    // two pieces, and looking it up whole below would fail.
    for (const auto& line : box->getShownLines())
        shownWords.addTokens (line, " ", {});

    for (const auto* word : { "cannot", "applied:", "couldn't", "read", "the", "bundle", "exist)" })
        EXPECT_TRUE (shownWords.contains (word)) << word << " in\n" << box->getShownLines().joinIntoString ("\n");

    // Joined without anything between the lines, a path that was broken over several of them reads
    // as one piece again.
    EXPECT_TRUE (box->getShownLines().joinIntoString ("").contains (missing.getFullPathName()))
        << "the path is there whole, broken only between folders";
    ASSERT_TRUE (answerAlert ("OK"));
    EXPECT_TRUE (bench.units[0]->commands().empty());
}

// Saves the unit chosen in the window and reads the bundle back with the checking function that
// applying uses. No network port is added, as that would take the choice away from the unit.
TEST (UnitSave, TheBundleWrittenHoldsTheUnitsFiles)
{
    UnitBench bench ({ { sim::Fault::none, "SIM-SAVED" } }, 0, 6000, false);
    auto& unit = *bench.units[0];
    const auto gong = mp3TestData (9000, 5);
    unit.putFile ("phone_numbers.txt", "+49 89 5550000\r\n");
    // The unit gets no gongR.mp3. The bundle must then hold two files and name the third as
    // absent, rather than fail or hold an empty one.
    unit.putFile ("gong.mp3", gong);

    const juce::File target ((bench.scratch.path() / "saved.vx40unit").string());
    bench.choosers.unitSave = [target] { return target; };

    ASSERT_TRUE (bench.command (ui::saveUnit));
    ASSERT_TRUE (pumpUntil ([&] { return ! bench.content->isTransferRunning(); }, 60000));
    EXPECT_EQ (bench.probe->statusText(), "Unit saved to " + target.getFullPathName());

    const auto checked = jobs::checkUnitBundle (jobs::LocalPath { target.getFullPathName().toStdString() }, false);
    // The check returns either the bundle or a refusal. The refusal's text is fetched only when
    // the assertion fails, and then the refusal is what the result holds.
    ASSERT_TRUE (std::holds_alternative<jobs::CheckedBundle> (checked))
        << std::get<jobs::BundleRefusal> (checked).text;
    const auto& bundle = std::get<jobs::CheckedBundle> (checked);

    EXPECT_EQ (bundle.manifest.reference.serialNumber, std::optional<std::string> ("SIM-SAVED"));
    EXPECT_EQ (bundle.manifest.programVersion, VX40_VERSION);
    ASSERT_EQ (bundle.files.size(), 2u);
    EXPECT_EQ (bundle.files[0].deviceName, "phone_numbers.txt");
    EXPECT_EQ (bundle.files[0].bytes, "+49 89 5550000\r\n");
    EXPECT_EQ (bundle.files[1].deviceName, "gong.mp3");
    EXPECT_EQ (bundle.files[1].bytes, gong);
    EXPECT_EQ (bundle.manifest.absent, std::vector<std::string> { "gongR.mp3" });

    // In the job log, with the file it went to.
    const auto records = jobs::JobLog().last (5);
    ASSERT_FALSE (records.empty());
    EXPECT_EQ (records.back().job, "save-unit");
    EXPECT_EQ (records.back().outcome, "succeeded");
    EXPECT_EQ (records.back().localFile, target.getFullPathName().toStdString());
}

// An empty juce::File is what the chooser gives when it is cancelled. The command itself still
// counts as carried out, but no job starts and the status line says that nothing was saved.
TEST (UnitSave, ACancelledDialogTouchesNothing)
{
    UnitBench bench ({ { sim::Fault::none, "SIM-A" } }, 0, 6000, false);
    bench.choosers.unitSave = [] { return juce::File(); };

    ASSERT_TRUE (bench.command (ui::saveUnit));
    EXPECT_FALSE (bench.content->isTransferRunning());
    EXPECT_EQ (bench.probe->statusText(), "Unit not saved");
    EXPECT_TRUE (bench.units[0]->commands().empty());
}

// Unit 1 holds the bundle, unit 2 has another phone list and unit 3 another gongR.mp3. The check
// has to tell them apart without writing, and the run after it must write one file on each of the
// two that differ.
TEST (UnitApply, ACheckSaysWhichFilesDifferAndThenOnlyThoseAreWritten)
{
    UnitBench bench ({ { sim::Fault::none, "SIM-A" }, { sim::Fault::none, "SIM-B" }, { sim::Fault::none, "SIM-C" } }, 0);

    for (auto& unit : bench.units)
        for (const auto& file : bench.contents.files)
            unit->putFile (file.deviceName, file.bytes);

    // Only the comment line differs, "Day" for "Night"; the numbers are the same. Files are
    // compared by their bytes, so this still counts as a difference.
    bench.units[1]->putFile ("phone_numbers.txt", "+49 30 1234567\r\n# Day shift\r\n+49 40 7654321\r\n");
    // As long as the bundle's gongR.mp3, 6000 bytes, but with other contents, so a comparison of
    // sizes alone would miss it.
    bench.units[2]->putFile ("gongR.mp3", mp3TestData (6000, 23));

    ASSERT_TRUE (bench.command (ui::applyUnit));
    ASSERT_NE (bench.dialog(), nullptr);
    UnitApplyDialogProbe d { *bench.dialog() };
    EXPECT_FALSE (d.onlyChanged().getToggleState()) << "every file is written unless told otherwise";

    // A check writes nothing and asks nothing first.
    ASSERT_TRUE (d.check().isEnabled());
    click (d.check());
    EXPECT_EQ (showingAlert(), nullptr);
    ASSERT_TRUE (bench.waitForSummary());
    EXPECT_EQ (bench.dialog()->summaryText(), "1 of 3 units holds the bundle; differ: VX40 AT PORT (unit 2), VX40 AT PORT (unit 3)");

    EXPECT_EQ (unitRow (d, 0).outcomeText(), "Unit holds the bundle: phone_numbers.txt, gong.mp3, gongR.mp3 the same");
    EXPECT_EQ (unitRow (d, 1).outcomeText(), "Unit differs from the bundle: phone_numbers.txt differs; gong.mp3, gongR.mp3 the same");
    EXPECT_EQ (unitRow (d, 2).outcomeText(), "Unit differs from the bundle: gongR.mp3 differs; phone_numbers.txt, gong.mp3 the same");
    EXPECT_EQ (UnitApplyRowProbe { unitRow (d, 0) }.barText(), "Done");
    EXPECT_EQ (UnitApplyRowProbe { unitRow (d, 1) }.barText(), "Differs") << "a unit that differs has not failed";

    // The number of commands each unit had received when the check ended. The later run is judged
    // by what comes after these marks. rfind with position 0 finds the text only at the start of a
    // line, so it serves as "starts with".
    std::vector<std::size_t> heard;
    for (auto& unit : bench.units)
    {
        for (const auto& line : unit->commands())
            EXPECT_NE (line.rfind ("AT+FSWRITE", 0), 0u) << "a check wrote: " << line;
        heard.push_back (unit->commands().size());
    }

    // Afterwards the units that differ are the ones ticked, to write only what differs.
    EXPECT_FALSE (UnitApplyRowProbe { unitRow (d, 0) }.tick().getToggleState());
    EXPECT_TRUE (UnitApplyRowProbe { unitRow (d, 1) }.tick().getToggleState());
    EXPECT_TRUE (UnitApplyRowProbe { unitRow (d, 2) }.tick().getToggleState());
    EXPECT_TRUE (d.onlyChanged().getToggleState());
    // After a run that applied the bundle this button says "Close"; after a check it stays
    // "Cancel", since the dialog is now ready to write.
    EXPECT_EQ (d.cancel().getButtonText(), "Cancel");
    ASSERT_TRUE (d.start().isEnabled());

    click (d.start());
    auto* question = showingQuestion();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (alertMessage (*question).upToFirstOccurrenceOf ("\n", false, false),
               "Write the files of site-a.vx40unit that differ to 2 units? Each file is read first; "
               "the ones a unit holds already are left as they are.");
    EXPECT_EQ (question->getListed(), juce::StringArray ({ "VX40 AT PORT (unit 2)", "VX40 AT PORT (unit 3)" }));
    ASSERT_TRUE (answerAlert ("Yes"));
    // The check's summary is still there, so waiting for any text might end before the run has
    // begun. The check's wording does not contain "applied", which makes that word the mark of the
    // new summary.
    ASSERT_TRUE (pumpUntil ([&] { return bench.dialog() != nullptr && bench.dialog()->summaryText().contains ("applied"); }, 120000));
    EXPECT_EQ (bench.dialog()->summaryText(), "2 of 2 units applied");

    EXPECT_EQ (unitRow (d, 1).outcomeText(), "Unit applied: phone_numbers.txt written and checked; gong.mp3, gongR.mp3 unchanged");
    EXPECT_EQ (unitRow (d, 2).outcomeText(), "Unit applied: gongR.mp3 written and checked; phone_numbers.txt, gong.mp3 unchanged");
    EXPECT_EQ (bench.units[0]->commands().size(), heard[0]) << "the unit that held the bundle was not opened again";

    // Only the file that differed was opened for writing on each.
    const auto writesSince = [&] (std::size_t unit)
    {
        // Collects the commands after the check's mark that open a file with the ending ",1", as
        // in "AT+FSOPEN=gongR.mp3,1". Opening a file to read it has another ending and is left
        // out, since this run reads each file before deciding. The size is tested first so that
        // size() - 2 cannot wrap around.
        std::vector<std::string> writes;
        const auto log = bench.units[unit]->commands();
        for (auto i = heard[unit]; i < log.size(); ++i)
            if (log[i].size() > 2 && log[i].rfind ("AT+FSOPEN=", 0) == 0 && log[i].compare (log[i].size() - 2, 2, ",1") == 0)
                writes.push_back (log[i]);
        return writes;
    };
    EXPECT_EQ (writesSince (1), std::vector<std::string> { "AT+FSOPEN=phone_numbers.txt,1" });
    EXPECT_EQ (writesSince (2), std::vector<std::string> { "AT+FSOPEN=gongR.mp3,1" });

    for (auto& unit : bench.units)
        for (const auto& file : bench.contents.files)
            EXPECT_EQ (unit->file (file.deviceName), file.bytes) << file.deviceName;

    std::size_t checks = 0;
    // Checks and writes are logged under different names: three units were checked, and two were
    // then written.
    for (const auto& record : jobs::JobLog().last (50))
        checks += record.job == "check-unit" ? 1u : 0u;
    EXPECT_EQ (checks, 3u);
    EXPECT_EQ (applyRecords().size(), 2u);
}

// Builds a bundle from the window's phone list and gong files instead of from a unit. Three saves
// follow each other: one with no unit identified, one refused because a gong is no MP3, and one
// after a unit has given its model.
TEST (UnitSave, TheWindowsListAndGongFilesSavedAsABundleForTheModelAsked)
{
    UnitBench bench ({ { sim::Fault::none, "SIM-A", "VX41" } }, 0, 6000, false);
    const auto gong = mp3TestData (7000, 31);
    const auto gongR = mp3TestData (5000, 32);
    const juce::File gongFile ((bench.scratch.path() / "door.mp3").string());
    const juce::File gongRFile ((bench.scratch.path() / "night.mp3").string());
    gongFile.replaceWithData (gong.data(), gong.size());
    gongRFile.replaceWithData (gongR.data(), gongR.size());

    bench.probe->phoneNumbers().setText ("+49 30 1111111\n+49 30 2222222\n");
    bench.probe->gong().setFileName (gongFile.getFullPathName());
    bench.probe->gongR().setFileName (gongRFile.getFullPathName());
    // The second gong counts only if the window shows its field, so the number of files expected
    // below is 3 or 2 depending on this.
    const auto secondShown = bench.probe->gongR().isVisible();

    juce::StringArray offered;
    // Stands in for the question about the model: it keeps the models offered and answers VX40. It
    // writes to the test's own `offered`, which can therefore be cleared and read again between
    // the saves.
    bench.choosers.bundleModel = [&offered] (const juce::StringArray& models)
    {
        offered = models;
        return juce::String ("VX40");
    };
    const juce::File target ((bench.scratch.path() / "site-b.vx40unit").string());
    bench.choosers.unitSave = [target] { return target; };

    ASSERT_TRUE (bench.command (ui::saveWindowAsUnit));
    ASSERT_TRUE (pumpUntil ([&] { return bench.probe->statusText().startsWith ("Unit bundle"); }, 30000)) << bench.probe->statusText();
    EXPECT_EQ (bench.probe->statusText(), "Unit bundle saved to " + target.getFullPathName() + " (made from files, for VX40)");
    EXPECT_EQ (offered, juce::StringArray ({ "VX40" })) << "no unit identified yet: VX40 is offered";

    const auto checked = jobs::checkUnitBundle (jobs::LocalPath { target.getFullPathName().toStdString() }, false);
    ASSERT_TRUE (std::holds_alternative<jobs::CheckedBundle> (checked)) << std::get<jobs::BundleRefusal> (checked).text;
    const auto& bundle = std::get<jobs::CheckedBundle> (checked);
    EXPECT_EQ (bundle.manifest.madeFrom, jobs::BundleSource::files);
    EXPECT_EQ (bundle.manifest.model, std::optional<std::string> ("VX40"));
    EXPECT_FALSE (bundle.manifest.reference.serialNumber.has_value());
    ASSERT_EQ (bundle.files.size(), secondShown ? 3u : 2u);
    // Compared with what the text field gives back and not with the text put in, so the field's
    // own treatment of line ends does not matter.
    EXPECT_EQ (bundle.files[0].bytes, bench.probe->phoneNumbers().getText().toStdString());
    EXPECT_EQ (bundle.files[1].bytes, gong);
    if (secondShown)
    {
        EXPECT_EQ (bundle.files[2].bytes, gongR);
    }
    EXPECT_TRUE (bench.units[0]->commands().empty()) << "nothing asked of a unit";

    // A unit identified on the chosen port offers its model first; a gong
    // that is no MP3 is asked about, and No saves nothing.
    bench.units[0]->putFile ("phone_numbers.txt", "+49 30 1\n");
    const juce::File saved ((bench.scratch.path() / "saved.vx40unit").string());
    bench.choosers.unitSave = [saved] { return saved; };
    // Saving from the unit makes the window learn its model, VX41, which the last part of the test
    // needs. It goes to a file of its own, so the bundle in `target` is not touched.
    ASSERT_TRUE (bench.command (ui::saveUnit));
    ASSERT_TRUE (pumpUntil ([&] { return ! bench.content->isTransferRunning(); }, 60000));

    gongFile.replaceWithText ("not a sound");
    bench.choosers.unitSave = [target] { return target; };
    // The target's bytes before the refused save. Answering No must leave the earlier bundle as it
    // was, not cut short or replaced.
    const auto before = bytesOf (target);
    ASSERT_TRUE (bench.command (ui::saveWindowAsUnit));
    ASSERT_TRUE (pumpUntil ([] { return showingAlert() != nullptr; }, 30000));
    EXPECT_TRUE (alertMessage (*showingAlert()).contains ("door.mp3 (gong.mp3) does not look like an MP3 file"))
        << alertMessage (*showingAlert());
    ASSERT_TRUE (answerAlert ("No"));
    pumpMessages();
    EXPECT_EQ (bench.probe->statusText(), "Unit bundle not saved");
    EXPECT_EQ (bytesOf (target), before);

    gongFile.replaceWithData (gong.data(), gong.size());
    // Emptied so that the wait below ends on the new question and not on the answer kept from the
    // first save.
    offered.clear();
    ASSERT_TRUE (bench.command (ui::saveWindowAsUnit));
    ASSERT_TRUE (pumpUntil ([&] { return ! offered.isEmpty(); }, 30000));
    EXPECT_EQ (offered, juce::StringArray ({ "VX41", "VX40" })) << "the chosen port's unit said VX41";
}

TEST (UnitApplyTexts, TheSummaryCountsAndNamesTheFailedUnitsByTheirRows)
{
    // The results belong to the rows by index, and the list of results sets the total: the last
    // case gives one result for three rows and expects "0 of 1 unit", in the singular.
    struct Case { std::vector<bool> succeeded; const char* expected; };
    const std::vector<std::string> rows { "VX40 AT PORT (ttyUSB2)", "VX40 AT PORT (ttyUSB3)", "rfc2217://rack-3:2000 (network)" };

    const Case cases[] = {
        { { true, true, true },    "3 of 3 units applied" },
        { { true, true, false },   "2 of 3 units applied; failed: rfc2217://rack-3:2000 (network)" },
        { { false, true, false },  "1 of 3 units applied; failed: VX40 AT PORT (ttyUSB2), rfc2217://rack-3:2000 (network)" },
        { { false },               "0 of 1 unit applied; failed: VX40 AT PORT (ttyUSB2)" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ui::applySummary (rows, c.succeeded), c.expected);
}

// Tests the text under a row by itself, with results made by hand. The status comes first; a
// second line with the files' fates follows only where the status does not already name them.
TEST (UnitApplyTexts, ARowGroupsItsFilesByWhatBecameOfThem)
{
    jobs::UnitResult result;
    result.job.outcome = jobs::Outcome::transferFailed;
    result.job.status = "ERROR: the connection was lost";
    result.files = { { "phone_numbers.txt", jobs::FileFate::checked }, { "gong.mp3", jobs::FileFate::incomplete },
                     { "gongR.mp3", jobs::FileFate::notReached } };

    // The groups have an order of their own: written, not reached, incomplete. It is not the order
    // of the files, in which the incomplete gong.mp3 stands before the gongR.mp3 that was not
    // reached.
    EXPECT_EQ (ui::unitOutcomeText (result),
               "ERROR: the connection was lost\n"
               "written and checked: phone_numbers.txt; not reached: gongR.mp3; incomplete: gong.mp3");

    result.job = { jobs::Outcome::succeeded, "Unit applied: phone_numbers.txt written and checked", {} };
    result.files = { { "phone_numbers.txt", jobs::FileFate::checked } };
    EXPECT_EQ (ui::unitOutcomeText (result), "Unit applied: phone_numbers.txt written and checked");

    // One file and one unit give the singular of both words; the retry question below has the
    // plural of both.
    EXPECT_EQ (ui::applyQuestionText (1, 1, "a.vx40unit"), "Write 1 file of a.vx40unit to 1 unit? Their files of the same names are replaced.");
    EXPECT_EQ (ui::retryQuestionText (3, 2, "a.vx40unit"),
               "Write 3 files of a.vx40unit again to the 2 units that failed? Their files of the same names are replaced.");
}

TEST (UnitApplyTexts, ARowsMessageIsWrappedWithinItsPlaceAndTheRestIsInTheTooltip)
{
    ui::WrappedText text;
    text.setFont (juce::Font (13.0f));
    // The place is 300 wide and exactly three lines high, which makes three the number of lines
    // expected below. The message is much longer and has a line break of its own.
    text.setBounds (0, 0, 300, text.heightForLines (3));

    const juce::String whole = "ERROR: couldn't apply the unit: gong.mp3: couldn't write gong file: the device stopped "
                               "answering at 40 %; gong.mp3 on the device is incomplete until it is written again whole\n"
                               "written and checked: phone_numbers.txt; not reached: gongR.mp3; incomplete: gong.mp3";
    text.setText (whole);

    ASSERT_EQ (text.shownLines().size(), 3) << "as many lines as its place holds";
    EXPECT_TRUE (text.isCut());
    EXPECT_EQ (text.getTooltip(), whole) << "the whole message, where the row has no room for it";
    EXPECT_TRUE (text.shownLines()[2].endsWith (juce::String::fromUTF8 ("\xe2\x80\xa6"))) << text.shownLines()[2];
    // Measured with the same font as the text was given; another size would make the width of 300
    // meaningless.
    for (const auto& line : text.shownLines())
        EXPECT_LE (juce::Font (13.0f).getStringWidthFloat (line), 300.0f) << line;
    EXPECT_TRUE (text.shownLines()[0].startsWith ("ERROR: couldn't apply the unit:")) << "broken between words";

    // A message that fits shows whole, with no tooltip.
    text.setText ("Unit applied: phone_numbers.txt written and checked");
    // The same object is used again, so this also shows that the cut and the tooltip of the longer
    // message are gone after the new text.
    EXPECT_EQ (text.shownLines(), juce::StringArray ({ "Unit applied: phone_numbers.txt written and checked" }));
    EXPECT_FALSE (text.isCut());
    EXPECT_TRUE (text.getTooltip().isEmpty());
}

// Checks the layout after a run with a failure, when one row has its longest kind of message and
// the summary names a unit.
TEST (UnitApply, RowsStayInsideTheirListBelowTheTicksAndEachMessageInsideItsRow)
{
    UnitBench bench ({ { sim::Fault::none, "SIM-A" }, { sim::Fault::writeError, "SIM-B" }, { sim::Fault::none, "SIM-C" } }, 0);

    ASSERT_TRUE (bench.command (ui::applyUnit));
    auto* dialog = bench.dialog();
    UnitApplyDialogProbe d { *dialog };
    ASSERT_NO_FATAL_FAILURE (bench.start());
    ASSERT_TRUE (bench.waitForSummary());

    const auto list = d.rowsView().getBounds();
    EXPECT_GE (list.getY(), d.anotherModel().getBottom()) << "the list begins under the ticks";
    EXPECT_GE (list.getY(), d.readBack().getBottom());

    // Scrolled to the end: the rows are drawn only through the list, which clips them to itself.
    d.rowsView().setViewPosition (0, d.rowsView().getViewedComponent()->getHeight());
    for (std::size_t r = 0; r < d.rowCount(); ++r)
    {
        auto& row = d.row (r);
        // Being children of the viewed component is what makes the viewport clip the rows. A row
        // added to the dialog itself would be drawn over the ticks when scrolled.
        EXPECT_EQ (row.getParentComponent(), d.rowsView().getViewedComponent());
        EXPECT_TRUE (row.getLocalBounds().contains (row.outcomeView().getBounds())) << "row " << r;
        EXPECT_LE (row.outcomeView().shownLines().size(), 3);
    }

    // The summary names the failed unit by its row, whole, in its own place.
    EXPECT_EQ (dialog->summaryText(), "2 of 3 units applied; failed: VX40 AT PORT (unit 2)");
    EXPECT_FALSE (d.summary().isCut());
    // The summary has its place between the list and the buttons; together with the line below
    // this fails if either grows into it.
    EXPECT_GE (d.summary().getY(), list.getBottom());
    EXPECT_LE (d.summary().getBottom(), d.start().getY());
}

} // namespace vx40::test
