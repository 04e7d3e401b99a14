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

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vx40::test
{

namespace
{
    constexpr uint32_t lineRate = 11520;   // 115200 baud

    using windowbench::pumpUntil;

    std::string bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    jobs::UnitBundleContents referenceContents (std::size_t gongBytes)
    {
        jobs::UnitBundleContents contents;
        contents.reference.maker = "Orvek";
        contents.reference.model = "VX40";
        contents.reference.firmware = "1.0.0-sim";
        contents.reference.serialNumber = "REF00001";
        contents.files = {
            { "phone_numbers.txt", jobs::BundleFileKind::phoneList, "+49 30 1234567\r\n# Night shift\r\n+49 40 7654321\r\n" },
            { "gong.mp3", jobs::BundleFileKind::gong, mp3TestData (gongBytes, 21) },
            { "gongR.mp3", jobs::BundleFileKind::gong, mp3TestData (gongBytes, 22) },
        };
        return contents;
    }

    struct UnitSetup
    {
        sim::Fault fault = sim::Fault::none;
        std::string serial;
    };

    /**
        A window with the unit commands behind a command manager as the menu
        bar uses them, three (or more) simulated units listed as "AT PORT"s,
        an other local port and a network port, a bundle written by
        jobs::writeUnitBundle, and a job log of its own.
    */
    struct UnitBench
    {
        UnitBench (std::vector<UnitSetup> setups, uint32_t rate, std::size_t gongBytes = 6000, bool withNetworkPort = true)
        {
            for (std::size_t i = 0; i < setups.size(); ++i)
            {
                SimulatedIdentity identity;
                identity.serialNumber = setups[i].serial;
                units.push_back (std::make_unique<SimulatorOnPseudoTerminal> (rate, setups[i].fault, identity));
                units.back()->putFile ("phone_numbers.txt", "+1 old\r\n");

                const auto name = L"VX40 AT PORT (unit " + std::to_wstring (i + 1) + L")";
                ports.push_back (namedPort (name, units.back()->portName()));
            }

            // Listed, never ticked by themselves, never opened here.
            ports.push_back (namedPort (L"Serial Port (ttyS9)", L"/dev/vx40-test-no-such-port"));

            content = std::make_unique<ui::MainContentComponent> (listing (ports));
            probe = std::make_unique<MainContentComponentProbe> (MainContentComponentProbe { *content });
            // Added ports are chosen: a save test keeps the unit chosen.
            if (withNetworkPort)
            {
                EXPECT_TRUE (probe->portSelector().addNetworkPort (L"socket://127.0.0.1:9").empty());
            }

            contents = referenceContents (gongBytes);
            bundleFile = juce::File ((scratch.path() / "site-a.vx40unit").string());
            EXPECT_EQ (jobs::writeUnitBundle (bundleFile.getFullPathName().toStdString(), contents,
                                              jobs::timestampNow(), VX40_VERSION), "");

            content->setUnitOpenChooserForTesting ([this] { return bundleFile; });

            ui::registerCommands (commands);
            commands.setFirstCommandTarget (content.get());
        }

        ~UnitBench()
        {
            commands.setFirstCommandTarget (nullptr);

            // The window keeps its network ports in the settings that every later
            // window of this test process reads: they go with this bench.
            ui::ConfiguratorSettings().setNetworkPorts ({});
        }

        /** The command as a click on its menu item gives it; false when it is greyed out. */
        bool command (ui::CommandId id)
        {
            juce::ApplicationCommandTarget::InvocationInfo info (id);
            info.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::fromMenu;
            const auto done = commands.invoke (info, false);
            pumpMessages();
            return done;
        }

        ui::UnitApplyDialog* dialog()   { return probe->unitApplyDialog(); }

        /** Start, and Yes to its question. */
        void start()
        {
            auto* shown = dialog();
            ASSERT_NE (shown, nullptr);
            click (UnitApplyDialogProbe { *shown }.start());

            auto* question = showingAlert();
            ASSERT_NE (question, nullptr) << "Start asks first";
            EXPECT_EQ (question->getName(), "Apply unit");
            ASSERT_TRUE (answerAlert ("Yes"));
        }

        bool waitForSummary (int limitMs = 120000)
        {
            return pumpUntil ([this] { return dialog() != nullptr && dialog()->summaryText().isNotEmpty(); }, limitMs);
        }

        TemporaryDirectory state { "vx40-joblog" };
        ScopedEnvironment stateHome { "XDG_STATE_HOME", state.path().string() };
        TemporaryDirectory scratch { "vx40-unit-bundle" };

        std::vector<std::unique_ptr<SimulatorOnPseudoTerminal>> units;
        serial::PortList ports;
        std::unique_ptr<ui::MainContentComponent> content;
        std::unique_ptr<MainContentComponentProbe> probe;
        juce::ApplicationCommandManager commands;
        jobs::UnitBundleContents contents;
        juce::File bundleFile;
    };

    /** The row of the bench's unit `i` (the list sorts the network port before them). */
    ui::UnitApplyRow& unitRow (UnitApplyDialogProbe& d, std::size_t i)
    {
        const auto name = "VX40 AT PORT (unit " + juce::String ((int) i + 1) + ")";
        for (std::size_t r = 0; r < d.rowCount(); ++r)
            if (UnitApplyRowProbe { d.row (r) }.name() == name)
                return d.row (r);

        ADD_FAILURE() << "no row " << name;
        return d.row (0);
    }

    std::vector<jobs::JobRecord> applyRecords()
    {
        std::vector<jobs::JobRecord> found;
        for (auto& record : jobs::JobLog().last (50))
            if (record.job == "apply-unit")
                found.push_back (record);
        return found;
    }
}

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
    for (const auto& file : bench.contents.files)
        EXPECT_TRUE (d.bundleSummary().contains (juce::String (file.deviceName) + "  "
                                                 + juce::File::descriptionOfSizeInBytes ((juce::int64) file.bytes.size())))
            << file.deviceName << " in " << d.bundleSummary();
    EXPECT_TRUE (d.readBack().getToggleState()) << "each file is checked unless told otherwise";

    // One row a listed port: the three AT PORTs ticked, the other two listed unticked.
    ASSERT_EQ (d.rowCount(), 5u);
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
    EXPECT_EQ (alertMessage (*question), "Write 3 files of site-a.vx40unit to 3 units? Their files of the same names are replaced.");
    for (const auto& unit : bench.units)
        EXPECT_TRUE (unit->commands().empty()) << "nothing is sent before the answer";
    ASSERT_TRUE (answerAlert ("Yes"));

    // The window's own jobs wait meanwhile, greyed out as during any job.
    EXPECT_TRUE (bench.content->isTransferRunning());
    EXPECT_FALSE (bench.command (ui::readList));
    EXPECT_FALSE (bench.command (ui::saveUnit));
    EXPECT_FALSE (bench.probe->readButton().isEnabled());

    ASSERT_TRUE (bench.waitForSummary()) << "the run never ended";
    EXPECT_EQ (dialog->summaryText(), "3 of 3 units applied");

    for (std::size_t i = 0; i < 3; ++i)
    {
        UnitApplyRowProbe row { unitRow (d, i) };
        const auto outcome = unitRow (d, i).outcomeText();
        EXPECT_FALSE (outcome.contains ("ERROR")) << outcome;
        EXPECT_EQ (outcome, "Unit applied: phone_numbers.txt, gong.mp3, gongR.mp3 written and checked")
            << "the status names every file's fate: no second line repeats it";
        EXPECT_EQ (row.barText(), "Done");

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
    ASSERT_EQ (records.size(), 3u);
    juce::StringArray names;
    for (const auto& record : records)
    {
        EXPECT_EQ (record.outcome, "succeeded") << record.status;
        EXPECT_EQ (record.localFile, bench.bundleFile.getFullPathName().toStdString());
        EXPECT_GT (record.bytes, 0u);
        names.add (record.portName);
    }
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "VX40 AT PORT (unit 1)", "VX40 AT PORT (unit 2)", "VX40 AT PORT (unit 3)" }));

    // Cancel has become Close, and closes at once.
    EXPECT_EQ (d.cancel().getButtonText(), "Close");
    EXPECT_FALSE (bench.content->isTransferRunning()) << "the window's controls are back";
    EXPECT_TRUE (bench.probe->readButton().isEnabled());
    click (d.cancel());
    pumpMessages();
    EXPECT_EQ (showingAlert(), nullptr);
    EXPECT_EQ (bench.dialog(), nullptr);
}

TEST (UnitApply, AUnitThatFailsFailsAloneInItsRow)
{
    UnitBench bench ({ { sim::Fault::none, "SIM-A" }, { sim::Fault::writeError, "SIM-B" }, { sim::Fault::none, "SIM-C" } }, 0);

    ASSERT_TRUE (bench.command (ui::applyUnit));
    ASSERT_NO_FATAL_FAILURE (bench.start());
    ASSERT_TRUE (bench.waitForSummary());

    UnitApplyDialogProbe d { *bench.dialog() };
    EXPECT_EQ (bench.dialog()->summaryText(), "2 of 3 units applied; failed: VX40 AT PORT (unit 2)");

    for (std::size_t i = 0; i < 3; ++i)
    {
        const auto outcome = unitRow (d, i).outcomeText();
        const auto failing = i == 1;
        EXPECT_EQ (outcome.startsWith ("ERROR"), failing) << outcome;
        EXPECT_EQ (UnitApplyRowProbe { unitRow (d, i) }.barText(), failing ? "Failed" : "Done");

        for (const auto& file : bench.contents.files)
            EXPECT_EQ (bench.units[i]->file (file.deviceName) == file.bytes, ! failing) << file.deviceName << " on unit " << i + 1;
    }

    // Its first file failed: the others were never reached.
    EXPECT_TRUE (unitRow (d, 1).outcomeText().contains ("not reached: gong.mp3, gongR.mp3")) << unitRow (d, 1).outcomeText();

    const auto records = applyRecords();
    ASSERT_EQ (records.size(), 3u);
    EXPECT_EQ (std::count_if (records.begin(), records.end(), [] (const auto& r) { return r.outcome == "succeeded"; }), 2);
}

TEST (UnitApply, CancelAsksBeforeItStopsWritesAndTheStoppedUnitsSaySo)
{
    // At the line's rate, a 40 KB gong takes seconds: the run is surely on when Cancel is pressed.
    UnitBench bench ({ { sim::Fault::none, "SIM-A" }, { sim::Fault::none, "SIM-B" }, { sim::Fault::none, "SIM-C" } },
                     lineRate, 40 * 1024);

    ASSERT_TRUE (bench.command (ui::applyUnit));
    ASSERT_NO_FATAL_FAILURE (bench.start());
    UnitApplyDialogProbe d { *bench.dialog() };

    ASSERT_TRUE (pumpUntil ([&] { return UnitApplyRowProbe { unitRow (d, 0) }.barText() == "Writing gong.mp3"; }, 60000))
        << UnitApplyRowProbe { unitRow (d, 0) }.barText();

    // No: the units write on.
    click (d.cancel());
    auto* question = showingAlert();
    ASSERT_NE (question, nullptr) << "Cancel asks before it stops writes";
    EXPECT_EQ (question->getName(), "Stop Writing");
    EXPECT_TRUE (alertMessage (*question).contains ("stays incomplete")) << alertMessage (*question);
    ASSERT_TRUE (answerAlert ("Keep writing"));
    pumpMessages (300);
    EXPECT_TRUE (bench.dialog()->isRunning());
    EXPECT_TRUE (bench.dialog()->summaryText().isEmpty());

    // The window's close button asks the same.
    bench.content->unitApplyWindowForTesting()->closeButtonPressed();
    ASSERT_NE (showingAlert(), nullptr);
    ASSERT_TRUE (answerAlert ("Stop writing"));

    ASSERT_TRUE (bench.waitForSummary (60000));
    EXPECT_EQ (bench.dialog()->summaryText(),
               "0 of 3 units applied; failed: VX40 AT PORT (unit 1), VX40 AT PORT (unit 2), VX40 AT PORT (unit 3)");

    for (std::size_t i = 0; i < 3; ++i)
    {
        const auto outcome = unitRow (d, i).outcomeText();
        EXPECT_TRUE (outcome.contains ("incomplete: gong.mp3")) << outcome;
        EXPECT_TRUE (outcome.contains ("not reached: gongR.mp3")) << outcome;
        EXPECT_EQ (bench.units[i]->file ("phone_numbers.txt"), bench.contents.files[0].bytes) << "written before the stop";
    }
}

TEST (UnitApply, ARefusedBundleSaysWhyAndNothingElseHappens)
{
    UnitBench bench ({ { sim::Fault::none, "SIM-A" } }, 0);

    // The bundle's gong changed after it was made: its checksum no longer holds.
    auto bytes = bytesOf (bench.bundleFile);
    const auto gongAt = bytes.find (bench.contents.files[1].bytes.substr (100, 64));
    ASSERT_NE (gongAt, std::string::npos);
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

TEST (UnitSave, TheBundleWrittenHoldsTheUnitsFiles)
{
    UnitBench bench ({ { sim::Fault::none, "SIM-SAVED" } }, 0, 6000, false);
    auto& unit = *bench.units[0];
    const auto gong = mp3TestData (9000, 5);
    unit.putFile ("phone_numbers.txt", "+49 89 5550000\r\n");
    unit.putFile ("gong.mp3", gong);

    const juce::File target ((bench.scratch.path() / "saved.vx40unit").string());
    bench.content->setUnitSaveChooserForTesting ([target] { return target; });

    ASSERT_TRUE (bench.command (ui::saveUnit));
    ASSERT_TRUE (pumpUntil ([&] { return ! bench.content->isTransferRunning(); }, 60000));
    EXPECT_EQ (bench.probe->statusText(), "Unit saved to " + target.getFullPathName());

    const auto checked = jobs::checkUnitBundle (target.getFullPathName().toStdString(), false);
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

TEST (UnitSave, ACancelledDialogTouchesNothing)
{
    UnitBench bench ({ { sim::Fault::none, "SIM-A" } }, 0, 6000, false);
    bench.content->setUnitSaveChooserForTesting ([] { return juce::File(); });

    ASSERT_TRUE (bench.command (ui::saveUnit));
    EXPECT_FALSE (bench.content->isTransferRunning());
    EXPECT_EQ (bench.probe->statusText(), "Unit not saved");
    EXPECT_TRUE (bench.units[0]->commands().empty());
}

TEST (UnitApplyTexts, TheSummaryCountsAndNamesTheFailedUnits)
{
    struct Case { std::vector<bool> succeeded; const char* expected; };
    const std::vector<std::string> labels { "ttyUSB2", "ttyUSB3", "ttyUSB4" };

    const Case cases[] = {
        { { true, true, true },    "3 of 3 units applied" },
        { { true, true, false },   "2 of 3 units applied; failed: ttyUSB4" },
        { { false, true, false },  "1 of 3 units applied; failed: ttyUSB2, ttyUSB4" },
        { { false },               "0 of 1 unit applied; failed: ttyUSB2" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ui::applySummary (labels, c.succeeded), c.expected);
}

TEST (UnitApplyTexts, ARowGroupsItsFilesByWhatBecameOfThem)
{
    jobs::UnitResult result;
    result.job.outcome = jobs::Outcome::transferFailed;
    result.job.status = "ERROR: the connection was lost";
    result.files = { { "phone_numbers.txt", jobs::FileFate::checked }, { "gong.mp3", jobs::FileFate::incomplete },
                     { "gongR.mp3", jobs::FileFate::notReached } };

    EXPECT_EQ (ui::unitOutcomeText (result),
               "ERROR: the connection was lost\n"
               "written and checked: phone_numbers.txt; not reached: gongR.mp3; incomplete: gong.mp3");

    result.job = { jobs::Outcome::succeeded, "Unit applied: phone_numbers.txt written and checked", {} };
    result.files = { { "phone_numbers.txt", jobs::FileFate::checked } };
    EXPECT_EQ (ui::unitOutcomeText (result), "Unit applied: phone_numbers.txt written and checked");

    EXPECT_EQ (ui::applyQuestionText (1, 1, "a.vx40unit"), "Write 1 file of a.vx40unit to 1 unit? Their files of the same names are replaced.");
}

} // namespace vx40::test
