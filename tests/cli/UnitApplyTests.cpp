// vx40ctl unit save and unit apply, run as a script runs them, against
// simulated units that each say who they are: a reference unit saved into a
// bundle and put on blank units, byte for byte; a reference without its
// second gong; a unit that goes away in the middle; units of another model
// or none; a bundle that was changed after it was made.

#include "ChildProcess.h"
#include "DeviceSimulator.h"
#include "Eventually.h"
#include "Mp3Fixtures.h"
#include "TemporaryDirectory.h"
#include "TestBytes.h"
#include "UnitFixture.h"

#include <jobs/UnitBundle.h>
#include <jobs/UnitJobs.h>

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vx40::test
{

using namespace units;

// One bundle goes through save, show, dry run and apply in turn, and each step builds on the one
// before: show and both applies read the file the save made, and the dry run has to come before
// the apply because it expects units that still hold nothing. The job log is read once at the end,
// so its count covers the whole sequence.
TEST (VX40CtlUnitApply, ASavedUnitGoesOntoTwoBlankUnitsByteForByteAndADryRunWritesNothing)
{
    Bench bench;
    auto& reference = bench.add ("VX40", "REF00001");
    auto& first = bench.add ("VX40", "BLANK001");
    auto& second = bench.add ("VX40", "BLANK002");

    // The comment line is part of the fixture on purpose: files are compared as bytes further
    // down, so a save or apply that tidied the list down to its numbers would fail.
    reference.put (list, "# front door\n+49 30 1234567\n+49 30 7654321\n");
    // The two gongs are made from different arguments, so a bundle or an apply that swapped them
    // would fail the byte comparison.
    reference.put (gong, mp3TestData (9000, 3));
    reference.put (gongR, mp3TestData (7000, 4));

    const auto saved = bench.run ({ "unit", "save", "-o", bench.bundle, "--port", reference.port, "--json" });
    ASSERT_EQ (saved.exitStatus, 0) << saved.err;
    const auto savedObject = jsonObjects (saved.out);
    ASSERT_EQ (savedObject.size(), 1u) << saved.out;
    EXPECT_EQ (text (savedObject[0]["status"]), "Unit saved to " + bench.bundle);
    EXPECT_EQ (fates (savedObject[0]), "phone_numbers.txt=read gong.mp3=read gongR.mp3=read");
    EXPECT_EQ (text (savedObject[0]["unit"]["serialNumber"]), "REF00001");

    const auto shown = bench.run ({ "unit", "show", bench.bundle });
    ASSERT_EQ (shown.exitStatus, 0) << shown.err;
    // The three fields are searched as one string, which pins their order and that nothing stands
    // between them, not just that each appears somewhere.
    EXPECT_NE (shown.out.find ("  model: VX40\n  firmware: 2.1.7\n  serialNumber: REF00001\n"), std::string::npos) << shown.out;
    for (const auto* name : { list, gong, gongR })
        EXPECT_NE (shown.out.find (std::string ("  ") + name + " ("), std::string::npos) << name << "\n" << shown.out;
    EXPECT_EQ (shown.out.find ("absent"), std::string::npos) << shown.out;

    // A dry run asks each unit who it is and writes nothing.
    const auto dry = bench.run ({ "unit", "apply", bench.bundle, "--port", first.port, "--port", second.port, "--dry-run", "--json" });
    ASSERT_EQ (dry.exitStatus, 0) << dry.err;
    const auto dryObjects = jsonObjects (dry.out);
    ASSERT_EQ (dryObjects.size(), 2u);
    for (const auto* unit : { &first, &second })
    {
        // The log is compared whole: four identity questions and nothing else, so one extra
        // command, even a harmless read, fails here. This has to stand before the real apply,
        // which talks to the same units and gives them the files that the next check expects to be
        // missing.
        EXPECT_EQ (unit->simulator->commandLog(), (std::vector<std::string> { "AT+GMI", "AT+GMM", "AT+GMR", "AT+GSN" }));
        EXPECT_FALSE (unit->has (list) || unit->has (gong) || unit->has (gongR));
        // Objects are looked up by port, so the test does not depend on the order in which the
        // units finish.
        const auto object = objectFor (dryObjects, unit->port);
        EXPECT_EQ (fates (object), "phone_numbers.txt=wouldWrite gong.mp3=wouldWrite gongR.mp3=wouldWrite");
        EXPECT_EQ (text (object["status"]), "Dry run: would write phone_numbers.txt, gong.mp3, gongR.mp3");
        EXPECT_EQ (text (object["outcome"]), "dryRun");
    }
    // With --json, standard output holds the objects and the summary for a person goes to standard
    // error, where it is the last line.
    EXPECT_EQ (linesOf (dry.err).back(), "2 of 2 succeeded");

    const auto applied = bench.run ({ "unit", "apply", bench.bundle, "--port", first.port, "--port", second.port, "--json" });
    ASSERT_EQ (applied.exitStatus, 0) << applied.err;
    EXPECT_EQ (linesOf (applied.err).back(), "2 of 2 succeeded");

    const auto objects = jsonObjects (applied.out);
    ASSERT_EQ (objects.size(), 2u);

    for (const auto* unit : { &first, &second })
    {
        for (const auto* name : { list, gong, gongR })
            EXPECT_TRUE (unit->file (name) == reference.file (name)) << unit->port << " " << name;

        const auto object = objectFor (objects, unit->port);
        EXPECT_EQ (text (object["status"]), "Unit applied: phone_numbers.txt, gong.mp3, gongR.mp3 written and checked");
        EXPECT_EQ (fates (object), "phone_numbers.txt=checked gong.mp3=checked gongR.mp3=checked");
        EXPECT_EQ (text (object["unit"]["serialNumber"]), unit == &first ? "BLANK001" : "BLANK002");
        EXPECT_EQ (text (object["cause"]), "");   // null: a success
    }

    // One record per unit and job: the save, the dry run's two, the apply's two.
    const auto records = bench.logged();
    // A fatal check, because the loop below indexes up to record 4. The 5 is 1 save + 2 dry run +
    // 2 apply, so it also shows that unit show left no record.
    ASSERT_EQ (records.size(), 5u);
    EXPECT_EQ (text (records[0]["job"]), "save-unit");
    // The runs followed one another, so position tells the run: record 0 is the save, 1 and 2 are
    // the dry run, 3 and 4 the apply. That is what i < 3 decides below; within a run the two units
    // may come in either order, so no serial number is checked here.
    for (std::size_t i = 1; i < 5; ++i)
    {
        EXPECT_EQ (text (records[i]["job"]), "apply-unit");
        // A dry run is told from an apply by its outcome: a filter on outcomes counts no dry run as applied.
        EXPECT_EQ (text (records[i]["outcome"]), i < 3 ? "dryRun" : "succeeded");
        EXPECT_EQ (text (records[i]["localFile"]), bench.bundle);
        EXPECT_EQ (fates (records[i]), i < 3 ? "phone_numbers.txt=wouldWrite gong.mp3=wouldWrite gongR.mp3=wouldWrite"
                                             : "phone_numbers.txt=checked gong.mp3=checked gongR.mp3=checked");
        EXPECT_EQ (text (records[i]["unit"]["model"]), "VX40");
    }
}

// The reference holds a list and one gong, while the target already has both gongs with contents
// of its own. That separates the two outcomes: gong.mp3 has to be replaced, gongR.mp3 has to
// survive. A missing file in the bundle means "leave alone", not "delete".
TEST (VX40CtlUnitApply, AGongTheReferenceLacksIsLeftOnTheUnitAsItIs)
{
    Bench bench;
    auto& reference = bench.add ("VX40", "REF00001");
    auto& target = bench.add ("VX40", "T0000001");

    reference.put (list, "+49 30 1\n");
    reference.put (gong, mp3TestData (6000, 7));
    target.put (gong, "the target's old gong");
    target.put (gongR, "the target's own second gong");

    const auto saved = bench.run ({ "unit", "save", "-o", bench.bundle, "--port", reference.port });
    ASSERT_EQ (saved.exitStatus, 0) << saved.err;

    // What the reference lacked is recorded in the bundle itself, under "absent". The apply can
    // then report gongR.mp3 as leftAsIs instead of not mentioning it.
    const auto shown = bench.run ({ "unit", "show", "--json", bench.bundle });
    EXPECT_EQ (text (jsonObjects (shown.out).at (0)["absent"][0]), gongR) << shown.out;

    const auto applied = bench.run ({ "unit", "apply", bench.bundle, "--port", target.port, "--json" });
    ASSERT_EQ (applied.exitStatus, 0) << applied.err;

    EXPECT_TRUE (target.file (gong) == reference.file (gong));
    EXPECT_EQ (target.file (list), reference.file (list));
    EXPECT_EQ (target.file (gongR), "the target's own second gong");
    // The unchanged contents alone would not rule out that the file was opened for writing and
    // then put back, so the command log is searched for the open as well.
    const auto heard = target.simulator->commandLog();
    EXPECT_EQ (std::find (heard.begin(), heard.end(), "AT+FSOPEN=gongR.mp3,1"), heard.end()) << "gongR.mp3 was opened for writing";

    const auto object = jsonObjects (applied.out).at (0);
    EXPECT_EQ (text (object["status"]), "Unit applied: phone_numbers.txt, gong.mp3 written and checked; gongR.mp3 left as it is");
    EXPECT_EQ (fates (object), "phone_numbers.txt=checked gong.mp3=checked gongR.mp3=leftAsIs");
    EXPECT_NE (applied.err.find ("gongR.mp3 left as it is"), std::string::npos) << applied.err;
}

namespace
{
    /** Waits until `unit` is taking its gong's data, half a second more, and pulls it out. */
    void pullWhileWritingGong (Unit& unit)
    {
        // Both conditions are needed. The list is sent before the gong, so a write as the last
        // command could still be the list's; the gong's open alone could be seen before its first
        // data. The find also guards log.back(): once it has found the open, the log can't be
        // empty.
        const auto writingGong = [&unit]
        {
            const auto log = unit.simulator->commandLog();
            return std::find (log.begin(), log.end(), "AT+FSOPEN=gong.mp3,1") != log.end()
                && log.back().rfind ("AT+FSWRITE=", 0) == 0;
        };
        // A fatal failure here leaves only this helper, not the test that called it, so callers
        // wrap the call in ASSERT_NO_FATAL_FAILURE. Without that they would go on to wait for a
        // child whose unit was never pulled.
        ASSERT_TRUE (eventually (writingGong, std::chrono::seconds (20)));
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
        // This destroys the simulator together with its command log. unit.simulator must not be
        // used again until plugIn() has been called; the unit's options and files can still be
        // changed meanwhile.
        unit.simulator.reset();
    }
}

// Three units share one run and one of them disappears. The failure has to stay with that unit:
// its object names the file that was cut off, the other two finish, and the exit status is still 1
// because not every unit succeeded.
TEST (VX40CtlUnitApply, AUnitThatGoesAwayMidApplyFailsNamingItsFileAndTheOthersSucceed)
{
    Bench bench;
    constexpr uint32_t lineRate = 11520;
    auto& steady = bench.add ("VX40", "T0000001", lineRate);
    auto& doomed = bench.add ("VX40", "T0000002", lineRate);
    auto& other = bench.add ("VX40", "T0000003", lineRate);

    // The gong's size and the line rate together have to keep the transfer going well past the
    // helper's extra half second. With a smaller gong the write could be over before the unit is
    // pulled, and the test would meet a success.
    const auto gongBytes = mp3TestData (30000, 5);
    writeBundle (bench.bundle, { { list, jobs::BundleFileKind::phoneList, "+49 30 1\n+49 30 2\n" },
                                 { gong, jobs::BundleFileKind::gong, gongBytes } }, { gongR });
    doomed.put (gong, "the old gong");

    // The child is started directly and not through bench.run, which would return only after the
    // command had ended; the unit has to be pulled while it is still running.
    ChildProcess child (VX40CTL_PROGRAM, bench.setup ({ "unit", "apply", bench.bundle, "--port", steady.port, "--port", doomed.port,
                                                        "--port", other.port, "--json" }));

    // Pulled while its gong goes out: the list is written and checked by then.
    ASSERT_NO_FATAL_FAILURE (pullWhileWritingGong (doomed));

    const auto result = child.wait();
    EXPECT_EQ (result.exitStatus, 1) << result.err;

    const auto objects = jsonObjects (result.out);
    ASSERT_EQ (objects.size(), 3u) << result.out;

    const auto failed = objectFor (objects, doomed.port);
    // rfind with position 0 tests for a prefix: the result is 0 only when the status begins with
    // this text. What follows, the reason the write failed, is left open.
    EXPECT_EQ (text (failed["status"]).rfind ("ERROR: couldn't apply the unit: gong.mp3: couldn't write gong file", 0), 0u)
        << text (failed["status"]);
    // The three fates show how far the apply came: the list was written and read back, the gong
    // was begun but not finished, and gongR.mp3 is not in the bundle.
    EXPECT_EQ (fates (failed), "phone_numbers.txt=checked gong.mp3=incomplete gongR.mp3=leftAsIs");
    EXPECT_NE (text (failed["cause"]), "");

    for (const auto* unit : { &steady, &other })
    {
        const auto object = objectFor (objects, unit->port);
        EXPECT_EQ (text (object["outcome"]), "succeeded") << text (object["status"]);
        EXPECT_EQ (fates (object), "phone_numbers.txt=checked gong.mp3=checked gongR.mp3=leftAsIs");
        EXPECT_TRUE (unit->file (gong) == gongBytes) << unit->port;
    }

    EXPECT_EQ (linesOf (result.err).back().rfind ("2 of 3 succeeded; failed: ", 0), 0u) << result.err;
}

// The retry has to decide what it can skip. It may leave out the list only if the unit that
// answers is the one that took it in the first try, so the two cases differ in nothing but who
// comes back on the port.
TEST (VX40CtlUnitApply, WithRetryAUnitPluggedBackInIsTriedAgainFromTheFileThatFailed)
{
    struct Case
    {
        const char* what;
        std::string serialBack;   // the serial number of the unit plugged in again
        int listWritesOnRetry;    // the list written anew by the second try
    };

    // The same unit holds the list the first try wrote; another one in its
    // place does not, and gets every file.
    const Case cases[] = {
        { "the same unit back", "T0000009", 0 },
        { "another unit in its place", "T0000010", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new bench for each case gives it its own units and job log, which is why exactly one
        // record is expected at the end.
        Bench bench;
        constexpr uint32_t lineRate = 11520;
        auto& unit = bench.add ("VX40", "T0000009", lineRate);

        const auto listBytes = std::string ("+49 30 1\n+49 30 2\n");
        const auto gongBytes = mp3TestData (30000, 5);
        writeBundle (bench.bundle, { { list, jobs::BundleFileKind::phoneList, listBytes },
                                     { gong, jobs::BundleFileKind::gong, gongBytes } }, { gongR });

        ChildProcess child (VX40CTL_PROGRAM, bench.setup ({ "unit", "apply", bench.bundle, "--port", unit.port, "--retry", "2", "--json" }));

        // Pulled mid-gong, and back within the first pause (2 s).
        ASSERT_NO_FATAL_FAILURE (pullWhileWritingGong (unit));
        // The gap gives the running try time to notice that its port is gone. Lengthening it past
        // the pause would let the second try fail too, and the tries expected below would be 3
        // instead of 2.
        std::this_thread::sleep_for (std::chrono::milliseconds (300));

        // Identity and list are changed while the unit is unplugged, so the second try meets the
        // other unit from its first question. The list it brings differs from the bundle's; a
        // retry that skipped the list by mistake would leave "+49 40 9" there and fail the
        // comparison with listBytes.
        if (c.serialBack != unit.options.serialNumber)
        {
            unit.options.serialNumber = c.serialBack;
            unit.put (list, "+49 40 9\n");   // the other unit's own list
        }

        // The child knows the unit only by the port given at its start, so the unit has to come
        // back under that same port.
        unit.plugIn();

        const auto result = child.wait();
        ASSERT_EQ (result.exitStatus, 0) << result.err;

        const auto objects = jsonObjects (result.out);
        ASSERT_EQ (objects.size(), 1u) << result.out;
        EXPECT_EQ (text (objects[0]["outcome"]), "succeeded") << text (objects[0]["status"]);
        // The count includes the first try: one failure and one success make 2, although --retry 2
        // would have allowed another.
        EXPECT_EQ (static_cast<int> (objects[0]["tries"]), 2);
        EXPECT_EQ (fates (objects[0]), "phone_numbers.txt=checked gong.mp3=checked gongR.mp3=leftAsIs");
        // The identity reported is that of the unit that took the last try, not of the one that
        // was there when the run began.
        EXPECT_EQ (text (objects[0]["unit"]["serialNumber"]), c.serialBack);
        EXPECT_TRUE (unit.file (gong) == gongBytes);
        EXPECT_EQ (unit.file (list), listBytes);

        // The second try asked who the unit is and wrote the gong, and the list only where it was not whole already.
        const auto secondTry = unit.simulator->commandLog();
        EXPECT_EQ (std::count (secondTry.begin(), secondTry.end(), "AT+FSOPEN=phone_numbers.txt,1"), c.listWritesOnRetry) << result.err;
        // The first try's log went with the simulator that was pulled, so this one starts with the
        // second try. Counted over both, the gong would show two opens.
        EXPECT_EQ (std::count (secondTry.begin(), secondTry.end(), "AT+FSOPEN=gong.mp3,1"), 1);

        // The log says how many tries it took, and which bytes went where.
        const auto logged = bench.logged();
        // Tries are not logged one by one: both end up in a single record for the unit.
        ASSERT_EQ (logged.size(), 1u);
        EXPECT_EQ (static_cast<int> (logged[0]["tries"]), 2);
        EXPECT_EQ (text (logged[0]["bundleSha256"]), jobs::sha256Hex (fileContents (bench.bundle)));
        // Index 1 is the gong, following the order of the files in the bundle, with the list at 0.
        EXPECT_EQ (text (logged[0]["files"][1]["sha256"]), jobs::sha256Hex (gongBytes));
    }
}

// Each case applies the same bundle to the same unit twice, first without and then with
// --any-model. The first run must leave no trace, and the second shows that the model was the sole
// obstacle.
TEST (VX40CtlUnitApply, AUnitOfAnotherOrNoModelIsLeftUntouchedUnlessAnyModel)
{
    struct Case
    {
        std::string model;   // "": the unit answers ERROR to AT+GMM
        std::string cause;
        std::string status;
    };

    const std::vector<Case> cases = {
        { "VX41", "modelMismatch", "Unit left untouched: its model is VX41, the bundle's is VX40 (--any-model applies it anyway)" },
        { "", "modelUnknown", "Unit left untouched: it does not say its model, the bundle's is VX40 (--any-model applies it anyway)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cause);
        Bench bench;
        auto& unit = bench.add (c.model, "T0000001");
        unit.put (gong, "the unit's own gong");

        const auto gongBytes = mp3TestData (5000, 2);
        writeBundle (bench.bundle, { { list, jobs::BundleFileKind::phoneList, "+49 30 1\n" },
                                     { gong, jobs::BundleFileKind::gong, gongBytes } }, { gongR });

        const auto refused = bench.run ({ "unit", "apply", bench.bundle, "--port", unit.port, "--json" });
        EXPECT_EQ (refused.exitStatus, 1) << refused.err;
        const auto object = jsonObjects (refused.out).at (0);
        EXPECT_EQ (text (object["cause"]), c.cause);
        EXPECT_EQ (text (object["status"]), c.status);
        EXPECT_EQ (fates (object), "phone_numbers.txt=notReached gong.mp3=notReached gongR.mp3=leftAsIs");
        // A null in the JSON becomes a void juce::var. For "VX41" both sides are false; for the
        // unit without a model both are true, so an unknown model is reported as null and not as
        // an empty string.
        EXPECT_EQ (object["unit"]["model"].isVoid(), c.model.empty());
        // Asking for the model is allowed, touching files is not. This has to be checked before
        // the second run, which does write to the unit.
        EXPECT_FALSE (unit.heardAFileCommand());
        EXPECT_EQ (unit.file (gong), "the unit's own gong");

        const auto applied = bench.run ({ "unit", "apply", bench.bundle, "--port", unit.port, "--any-model" });
        EXPECT_EQ (applied.exitStatus, 0) << applied.err;
        EXPECT_TRUE (unit.file (gong) == gongBytes);
    }
}

// The whole bundle is checked before the run turns to its units, so a damaged gong also stops the
// intact list from being written, and both command logs stay empty.
TEST (VX40CtlUnitApply, AChangedBundleIsRefusedBeforeAnyPortIsOpened)
{
    Bench bench;
    auto& unit = bench.add ("VX40", "T0000001");
    unit.put (gong, "the unit's own gong");

    const auto gongBytes = mp3TestData (5000, 1);
    writeBundle (bench.bundle, { { list, jobs::BundleFileKind::phoneList, "+49 30 1\n" },
                                 { gong, jobs::BundleFileKind::gong, gongBytes } }, { gongR });

    // One byte of the stored gong changed: its SHA-256 no longer matches the manifest's.
    auto bytes = fileContents (bench.bundle);
    // The search relies on the bundle storing the gong's bytes as they are; if they were packed,
    // the 64-byte stretch would not be found and the assertion below would stop the test before a
    // wrong offset is used.
    const auto at = bytes.find (gongBytes.substr (2000, 64));
    ASSERT_NE (at, std::string::npos);
    // XOR with 0x20 flips one bit, so the byte is certain to change (0x41 becomes 0x61, for
    // example) while the length stays the same. Size checks therefore still pass and the checksum
    // has to catch it.
    bytes[at + 10] = static_cast<char> (bytes[at + 10] ^ 0x20);
    writeFileContents (bench.bundle, bytes);

    auto& other = bench.add ("VX40", "T0000002");
    const auto refused = bench.run ({ "unit", "apply", bench.bundle, "--port", unit.port, "--port", other.port, "--json" });
    EXPECT_EQ (refused.exitStatus, 1);
    // The comparison is exact: the refusal is printed once for the run, not once per unit, though
    // two ports were given.
    EXPECT_EQ (refused.err, "ERROR: gong.mp3 is not the file the manifest names (its SHA-256 differs) [checksumMismatch]\n");

    // One object per unit chosen, as every refused run tells its devices.
    const auto objects = jsonObjects (refused.out);
    ASSERT_EQ (objects.size(), 2u) << refused.out;
    for (const auto* chosen : { &unit, &other })
    {
        const auto object = objectFor (objects, chosen->port);
        EXPECT_EQ (text (object["outcome"]), "invalidInput");
        EXPECT_EQ (text (object["cause"]), "bundleRefused");
        EXPECT_EQ (text (object["problem"]), "checksumMismatch");
        EXPECT_EQ (text (object["status"]), "ERROR: gong.mp3 is not the file the manifest names (its SHA-256 differs)");
        EXPECT_EQ (text (object["bundle"]), bench.bundle);
        EXPECT_TRUE (chosen->simulator->commandLog().empty());
    }
    EXPECT_EQ (unit.file (gong), "the unit's own gong");
    EXPECT_TRUE (bench.logged().empty()) << "nothing logged for a bundle that never reached a unit";
}

// Refusing protects the unit's numbers: the apply replaces the list, so one without a number would
// wipe them. Two forms are tried, a file of no bytes and one with just a comment and a blank line,
// since a check on the size alone would let the second through.
TEST (VX40CtlUnitApply, ABundleWhoseListHasNoNumberIsRefusedLikeWriteListUnlessForced)
{
    for (const auto* emptied : { "", "# none\n\n" })
    {
        SCOPED_TRACE (emptied);
        Bench bench;
        auto& first = bench.add ("VX40", "T0000001");
        auto& second = bench.add ("VX40", "T0000002");
        // Both units begin with a number, so the refusal can be told from an apply that emptied
        // the list, and the forced run has something to remove.
        for (auto* unit : { &first, &second })
            unit->put (list, "+49 30 1\n");

        writeBundle (bench.bundle, { { list, jobs::BundleFileKind::phoneList, emptied } }, { gong, gongR });
        const std::string status = "ERROR: the list phone_numbers.txt holds no number: applied, it would remove every number on the unit";

        const auto shown = bench.run ({ "unit", "show", bench.bundle });
        EXPECT_EQ (shown.exitStatus, 1);
        EXPECT_EQ (shown.out, "");
        EXPECT_EQ (shown.err, status + " [listWithoutNumber]\n");

        const auto refused = bench.run ({ "unit", "apply", bench.bundle, "--port", first.port, "--port", second.port, "--json" });
        EXPECT_EQ (refused.exitStatus, 1);
        EXPECT_EQ (refused.err, status + " [listWithoutNumber]\n");
        const auto objects = jsonObjects (refused.out);
        ASSERT_EQ (objects.size(), 2u) << refused.out;
        for (const auto* unit : { &first, &second })
        {
            const auto object = objectFor (objects, unit->port);
            // The outcome differs from that of a damaged bundle, which is invalidInput, while the
            // cause is bundleRefused in both; "problem" carries the exact reason.
            EXPECT_EQ (text (object["outcome"]), "emptyFile");
            EXPECT_EQ (text (object["cause"]), "bundleRefused");
            EXPECT_EQ (text (object["problem"]), "listWithoutNumber");
            EXPECT_TRUE (unit->simulator->commandLog().empty()) << "no unit is asked";
            EXPECT_EQ (unit->file (list), "+49 30 1\n");
        }

        // --force says the person means it, as for write-list.
        const auto forced = bench.run ({ "unit", "apply", bench.bundle, "--port", first.port, "--port", second.port, "--force" });
        EXPECT_EQ (forced.exitStatus, 0) << forced.err;
        // Forced, the list arrives byte for byte: the second form keeps its comment line and is
        // not reduced to an empty file.
        for (const auto* unit : { &first, &second })
            EXPECT_EQ (unit->file (list), emptied);
    }
}

// Reading a unit takes time, so a destination that can't work is found first. The empty command
// log is the proof of that order; the error text alone would look the same if the unit had been
// read before.
TEST (VX40CtlUnitApply, ASaveToAPlaceNoBundleCanGoIsRefusedBeforeTheUnitIsRead)
{
    Bench bench;
    auto& reference = bench.add ("VX40", "REF00001");
    reference.put (list, "+49 30 1234567\n");

    const auto missingFolder = bench.bundle + ".d/no such folder/unit.vx40unit";
    const auto refused = bench.run ({ "unit", "save", "-o", missingFolder, "--port", reference.port });

    EXPECT_EQ (refused.exitStatus, 1);
    EXPECT_NE (refused.err.find ("ERROR: couldn't save unit bundle: the folder "), std::string::npos) << refused.err;
    EXPECT_NE (refused.err.find ("does not exist"), std::string::npos) << refused.err;
    EXPECT_TRUE (reference.simulator->commandLog().empty()) << "the unit was not asked anything";
}

// The job is called directly because the command would stop at its own look at the destination and
// never get as far as the failing write.
TEST (VX40CtlUnitApply, ASaveWhoseBundleCannotBeWrittenAfterTheReadSaysSoInTheWindowsWords)
{
    // The window and vx40ctl both look at the destination first; the save
    // job itself still meets a folder that went away while the unit was read.
    Bench bench;
    auto& reference = bench.add ("VX40", "REF00001");
    reference.put (list, "+49 30 1234567\n");
    // The port is widened character by character, which holds as long as its name is plain ASCII.
    const std::wstring port (reference.port.begin(), reference.port.end());

    const auto missingFolder = bench.bundle + ".d/no such folder/unit.vx40unit";
    const auto failed = jobs::saveUnit (port, missingFolder, "test");

    EXPECT_EQ (failed.job.outcome, jobs::Outcome::localFileFailed);
    EXPECT_EQ (failed.job.cause, jobs::Cause::destinationUnwritable);
    EXPECT_EQ (failed.job.status.rfind ("ERROR: couldn't save the unit: ", 0), 0u) << failed.job.status;
    // The prefix check passes on the bare prefix too; the length shows that a reason follows it.
    EXPECT_GT (failed.job.status.size(), std::string ("ERROR: couldn't save the unit: ").size()) << "it says why";
    // A serial number in a failed result can come only from the unit, so the failure happened
    // after the read and not before it.
    EXPECT_EQ (failed.identity.serialNumber, std::optional<std::string> ("REF00001")) << "the unit was read";
    EXPECT_FALSE (std::filesystem::exists (missingFolder));

    // The same unit and call with a usable destination succeed, which pins the earlier failure on
    // the folder. The file is then put through the bundle check, so success means a bundle that
    // can be applied, not just a file that exists.
    const auto saved = jobs::saveUnit (port, bench.bundle, "test");
    EXPECT_EQ (saved.job.outcome, jobs::Outcome::succeeded);
    EXPECT_EQ (saved.job.status, "Unit saved to " + bench.bundle);
    EXPECT_TRUE (std::holds_alternative<jobs::CheckedBundle> (jobs::checkUnitBundle (jobs::LocalPath { bench.bundle }, false)));
}

} // namespace vx40::test
