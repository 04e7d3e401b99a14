// vx40ctl unit check and unit apply --only-changed, run as a script runs
// them, against simulated units: a site's bundle made from files; a check
// of four units finding the one whose list differs and the one whose second
// gong differs, with the diff; only what differs written, the others' command
// logs without a write; a second check finding every unit the same. And a
// unit whose file cannot be read, which fails and is never "the same".

#include "Mp3Fixtures.h"
#include "UnitFixture.h"

#include <algorithm>

namespace vx40::test
{

using namespace units;

namespace
{
    /** Every write command a unit heard, from its `from`th command on. */
    std::vector<std::string> writesHeard (const Unit& unit, std::size_t from = 0)
    {
        // A write is known by the command's text: a line that begins with AT+FSWRITE=, or an
        // AT+FSOPEN= line that ends in ",1". An open for reading ends in ",2", so
        // "AT+FSOPEN=gong.mp3,2" is passed over and a unit that was only read gives an empty list.
        std::vector<std::string> writes;
        const auto log = unit.simulator->commandLog();
        // `from` is a length of the log taken earlier, so the loop starts at the first command
        // heard since then. With a length of 40, index 40 is the first one looked at; a `from` at
        // the log's end gives no writes.
        for (auto i = from; i < log.size(); ++i)
            if (const auto& line = log[i]; line.rfind ("AT+FSWRITE=", 0) == 0 || (line.rfind ("AT+FSOPEN=", 0) == 0 && line.size() > 2
                                                      && line.compare (line.size() - 2, 2, ",1") == 0))
                writes.push_back (line);
        return writes;
    }

    /** "phone_numbers.txt=18 gong.mp3=9000 ..." of the unit sizes in an object's "files"; "-" where none. */
    std::string unitSizes (const juce::var& object)
    {
        // Entries keep the order of the "files" array with one space between them. An object
        // without such an array gives an empty string, so a comparison with the expected sizes
        // fails instead of crashing.
        std::string shown;
        if (const auto* files = object["files"].getArray())
            for (const auto& file : *files)
                shown += (shown.empty() ? "" : " ") + text (file["deviceFile"]) + "="
                       + (file.hasProperty ("size") ? text (file["size"]) : std::string ("-"));
        return shown;
    }
}

// The steps build on each other: the bundle is made, four units are filled, two are changed, and
// then check, check as JSON, apply and check again run on the same units. The counts of commands
// and log records further down depend on this order and on no run being added between.
TEST (VX40CtlUnitCheck, ABuildingCheckedFindsTheListAndTheGongThatDifferAndOnlyThoseAreWritten)
{
    Bench bench;
    const auto site = bench.scratch / "site-a";
    fs::create_directories (site);

    // Six lines, so that a change in the fourth has three lines of context before it and two
    // after. The whole list then fits one hunk, which is why the diff expected below is headed
    // "-1,6 +1,6".
    const std::string siteList = "# site A\n+49 30 1000001\n+49 30 1000002\n+49 30 1000003\n+49 30 1000004\n+49 30 1000005\n";
    // The gongs differ in length (6000 and 5000 bytes, later 5200 on one unit), so sizes swapped
    // between two files or between unit and bundle would show in the expected texts.
    const auto siteGong = mp3TestData (6000, 11);
    const auto siteGongR = mp3TestData (5000, 12);
    writeFileContents (site / list, siteList);
    writeFileContents (site / gong, siteGong);
    writeFileContents (site / gongR, siteGongR);

    const auto made = bench.run ({ "unit", "make", "-o", bench.bundle, "--model", "VX40", "--list", (site / list).string(),
                                   "--gong", (site / gong).string(), "--second-gong", (site / gongR).string() });
    ASSERT_EQ (made.exitStatus, 0) << made.err;

    // These references stay valid while more units are added because Bench keeps its units in a
    // std::list. A container that moves its elements would leave `holds` dangling after the next
    // add.
    auto& holds = bench.add ("VX40", "U0000001");
    auto& listDiffers = bench.add ("VX40", "U0000002");
    auto& gongRDiffers = bench.add ("VX40", "U0000003");
    auto& holdsToo = bench.add ("VX40", "U0000004");

    // All four units start with the bundle's exact bytes and two are changed afterwards, so each
    // of those two differs in one file and the other two in none.
    for (auto* unit : { &holds, &listDiffers, &gongRDiffers, &holdsToo })
    {
        unit->put (list, siteList);
        unit->put (gong, siteGong);
        unit->put (gongR, siteGongR);
    }

    std::string changedList = siteList;
    // Seven characters replace seven, so the changed list is as long as the site's. Its size alone
    // can't give it away; the check has to compare the bytes.
    changedList.replace (changedList.find ("1000003"), 7, "1000333");
    listDiffers.put (list, changedList);
    const auto otherGongR = mp3TestData (5200, 13);
    gongRDiffers.put (gongR, otherGongR);

    const std::vector<std::string> ports { "--port", holds.port, "--port", listDiffers.port, "--port", gongRDiffers.port,
                                           "--port", holdsToo.port };
    // Takes the arguments by value and appends the four --port pairs at the end, so each run below
    // addresses the same units in the same order and the caller writes only what is special to it.
    const auto withPorts = [&ports] (std::vector<std::string> arguments)
    {
        arguments.insert (arguments.end(), ports.begin(), ports.end());
        return arguments;
    };

    // A difference gives exit status 1, as a failed unit does. What tells a script's reader the
    // two apart is the last line of stderr, which lists the differing units after "differ:".
    const auto checked = bench.run (withPorts ({ "unit", "check", "--diff", bench.bundle }));
    EXPECT_EQ (checked.exitStatus, 1) << checked.err;

    // A unit that holds other bytes answered the check: it did not fail.
    EXPECT_EQ (linesOf (checked.err).back(), "2 of 4 succeeded; differ: port, port") << checked.err;

    // The list as a unified diff from the unit's lines to the bundle's; the
    // gong as size and SHA-256 each side; nothing of the units that hold it.
    // (Every unit's port is a link named "port" in a folder of its own.)
    EXPECT_EQ (checked.out, "port: phone_numbers.txt differs\n"
                            "--- port:phone_numbers.txt\n"
                            "+++ unit.vx40unit:phone_numbers.txt\n"
                            "@@ -1,6 +1,6 @@\n"
                            " # site A\n"
                            " +49 30 1000001\n"
                            " +49 30 1000002\n"
                            "-+49 30 1000333\n"
                            "++49 30 1000003\n"
                            " +49 30 1000004\n"
                            " +49 30 1000005\n"
                            "port: gongR.mp3 differs\n"
                            "  unit:   5200 bytes, SHA-256 " + jobs::sha256Hex (otherGongR) + "\n"
                            "  bundle: 5000 bytes, SHA-256 " + jobs::sha256Hex (siteGongR) + "\n");

    // The same check for a script: fates, the unit's sizes, and with --diff the unit's list.
    const auto json = bench.run (withPorts ({ "unit", "check", "--diff", "--json", bench.bundle }));
    // The exit status is 1 again, yet stdout still carries one object per unit, including the two
    // that hold the bundle. The count is asserted because the lookups that follow need all four.
    EXPECT_EQ (json.exitStatus, 1) << json.err;
    const auto objects = jsonObjects (json.out);
    ASSERT_EQ (objects.size(), 4u) << json.out;

    // Objects are found by their port and not by their place in the output, so these expectations
    // don't depend on the order in which the units are finished.
    EXPECT_EQ (fates (objectFor (objects, holds.port)), "phone_numbers.txt=same gong.mp3=same gongR.mp3=same");
    EXPECT_EQ (fates (objectFor (objects, listDiffers.port)), "phone_numbers.txt=differs gong.mp3=same gongR.mp3=same");
    EXPECT_EQ (fates (objectFor (objects, gongRDiffers.port)), "phone_numbers.txt=same gong.mp3=same gongR.mp3=differs");
    // The sizes are those of the unit's files and not the bundle's: gongR.mp3 shows 5200 here,
    // while the bundle holds 5000 bytes.
    EXPECT_EQ (unitSizes (objectFor (objects, gongRDiffers.port)), "phone_numbers.txt=" + std::to_string (siteList.size())
                                                                  + " gong.mp3=6000 gongR.mp3=5200");
    const auto differing = objectFor (objects, gongRDiffers.port);
    // Index 2 is gongR.mp3, since the files are listed as phone_numbers.txt, gong.mp3, gongR.mp3.
    // The hash, like the size, is of what the unit holds.
    EXPECT_EQ (text (differing["files"][2]["sha256"]), jobs::sha256Hex (otherGongR));
    // A unit that answered but holds other bytes has the outcome "verifyFailed". The search
    // through the job log at the end of this test picks its records by this same word.
    EXPECT_EQ (text (differing["outcome"]), "verifyFailed");
    EXPECT_EQ (text (differing["unit"]["serialNumber"]), "U0000003");
    // "unitText" is the list as read from the unit, with 1000333 in it, so a script can make its
    // own diff against the bundle.
    EXPECT_EQ (text (objectFor (objects, listDiffers.port)["files"][0]["unitText"]), changedList);
    EXPECT_EQ (text (objectFor (objects, holds.port)["status"]), "Unit holds the bundle: phone_numbers.txt, gong.mp3, gongR.mp3 the same");
    EXPECT_EQ (text (objectFor (objects, listDiffers.port)["status"]),
               "Unit differs from the bundle: phone_numbers.txt differs; gong.mp3, gongR.mp3 the same");

    // Looks at the whole log of each unit from its first command, so it covers both checks made so
    // far. It has to come before the apply, which does write.
    for (const auto* unit : { &holds, &listDiffers, &gongRDiffers, &holdsToo })
        EXPECT_TRUE (writesHeard (*unit).empty()) << unit->port << ": a check wrote";

    // Only what differs is written: nothing on the units that hold the bundle.
    std::vector<std::size_t> heardBefore;
    // The lengths are taken after the checks and before the apply, in the order of the loop: index
    // 0 is `holds`, 1 `listDiffers`, 2 `gongRDiffers` and 3 `holdsToo`. The comparisons below use
    // these indexes, so the two must be changed together.
    for (const auto* unit : { &holds, &listDiffers, &gongRDiffers, &holdsToo })
        heardBefore.push_back (unit->simulator->commandLog().size());

    const auto applied = bench.run (withPorts ({ "unit", "apply", "--only-changed", "--json", bench.bundle }));
    ASSERT_EQ (applied.exitStatus, 0) << applied.err;
    const auto appliedObjects = jsonObjects (applied.out);
    ASSERT_EQ (appliedObjects.size(), 4u);

    // The apply may read these units to compare their files. writesHeard leaves out opens for
    // reading, so only a real write would fail this.
    EXPECT_TRUE (writesHeard (holds, heardBefore[0]).empty()) << "unit 1 was written to";
    EXPECT_TRUE (writesHeard (holdsToo, heardBefore[3]).empty()) << "unit 4 was written to";

    const auto listWrites = writesHeard (listDiffers, heardBefore[1]);
    // Two commands mean one open for writing and one AT+FSWRITE, so no second file was touched.
    // Asserting the count also guards the two indexes that follow.
    ASSERT_EQ (listWrites.size(), 2u);
    EXPECT_EQ (listWrites[0], "AT+FSOPEN=phone_numbers.txt,1");
    EXPECT_EQ (listWrites[1].rfind ("AT+FSWRITE=", 0), 0u);

    const auto gongRWrites = writesHeard (gongRDiffers, heardBefore[2]);
    // The gong's 5000 bytes go in a single AT+FSWRITE too, so the count is the same two as for the
    // short list.
    ASSERT_EQ (gongRWrites.size(), 2u);
    EXPECT_EQ (gongRWrites[0], "AT+FSOPEN=gongR.mp3,1");

    // "unchanged" stands for a file that was compared and left alone, "checked" for one that was
    // written and then verified. A unit that held the bundle has only the first.
    EXPECT_EQ (fates (objectFor (appliedObjects, holds.port)), "phone_numbers.txt=unchanged gong.mp3=unchanged gongR.mp3=unchanged");
    EXPECT_EQ (fates (objectFor (appliedObjects, listDiffers.port)), "phone_numbers.txt=checked gong.mp3=unchanged gongR.mp3=unchanged");
    EXPECT_EQ (fates (objectFor (appliedObjects, gongRDiffers.port)), "phone_numbers.txt=unchanged gong.mp3=unchanged gongR.mp3=checked");
    EXPECT_EQ (text (objectFor (appliedObjects, gongRDiffers.port)["status"]),
               "Unit applied: gongR.mp3 written and checked; phone_numbers.txt, gong.mp3 unchanged");
    // Read straight from the unit's folder, past the program's own report. The gong is compared
    // inside EXPECT_TRUE so that a failure doesn't print thousands of raw bytes.
    EXPECT_EQ (listDiffers.file (list), siteList);
    EXPECT_TRUE (gongRDiffers.file (gongR) == siteGongR);

    const auto again = bench.run (withPorts ({ "unit", "check", bench.bundle }));
    EXPECT_EQ (again.exitStatus, 0) << again.err;
    EXPECT_EQ (linesOf (again.err).back(), "4 of 4 succeeded");

    // Each check and apply logged per unit with its job's name, identity and fates.
    const auto records = bench.logged();
    // Four runs on four units give 16 records: 0 to 7 from the first two checks, 8 to 11 from the
    // apply and 12 to 15 from the last check. The unit make at the start adds none.
    ASSERT_EQ (records.size(), 16u);
    EXPECT_EQ (text (records[0]["job"]), "check-unit");
    EXPECT_EQ (text (records[8]["job"]), "apply-unit");
    EXPECT_EQ (text (records[15]["job"]), "check-unit");

    for (const auto& record : records)
    {
        // The third unit was checked three times, but only the two checks before the apply ended
        // in "verifyFailed". The outcome is part of the condition so that the last check, where
        // gongR.mp3 is the same, isn't held to these fates.
        if (text (record["unit"]["serialNumber"]) == "U0000003" && text (record["job"]) == "check-unit"
            && text (record["outcome"]) == "verifyFailed")
        {
            EXPECT_EQ (fates (record), "phone_numbers.txt=same gong.mp3=same gongR.mp3=differs");
            EXPECT_EQ (text (record["files"][2]["sha256"]), jobs::sha256Hex (otherGongR));
            EXPECT_FALSE (record["files"][0].hasProperty ("unitText")) << "the log keeps no list text";
        }
    }
}

// The unit holds exactly the bundle's bytes in each case, so a check that overlooked the fault
// would have every reason to answer "same". The expected cause shows that the fault was noticed
// instead.
TEST (VX40CtlUnitCheck, AFileTheUnitCannotGiveFailsTheUnitWithItsCauseAndIsNeverTheSame)
{
    struct Case
    {
        sim::Fault fault;
        std::string cause;
    };

    // A read that is refused and one that ends in an error after its data both give "refused";
    // fewer bytes than announced give "cut".
    const std::vector<Case> cases = {
        { sim::Fault::readError, "refused" },
        { sim::Fault::shortData, "cut" },
        { sim::Fault::errorAfterReadData, "refused" },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.cause);
        // Each case gets a bench of its own, so the unit, its command log, the bundle and the job
        // log of one fault can't colour the next.
        Bench bench;
        writeBundle (bench.bundle, { { list, jobs::BundleFileKind::phoneList, "+49 30 1\n" },
                                     { gong, jobs::BundleFileKind::gong, mp3TestData (4000, 3) } }, { gongR });
        auto& unit = bench.add ("VX40", "U0000001");
        unit.put (list, "+49 30 1\n");
        unit.put (gong, mp3TestData (4000, 3));
        // put writes into the unit's folder directly, so the files are whole and the fault touches
        // only what is sent over the port.
        unit.simulator->setFault (testCase.fault);

        const auto checked = bench.run ({ "unit", "check", bench.bundle, "--port", unit.port, "--json" });
        EXPECT_EQ (checked.exitStatus, 1) << checked.err;
        const auto objects = jsonObjects (checked.out);
        ASSERT_EQ (objects.size(), 1u) << checked.out;
        EXPECT_EQ (text (objects[0]["cause"]), testCase.cause) << text (objects[0]["status"]);
        // rfind with position 0 asks whether the text begins with these words. The list is named
        // because it is the first file read.
        EXPECT_EQ (text (objects[0]["status"]).rfind ("ERROR: couldn't check the unit: phone_numbers.txt: ", 0), 0u)
            << text (objects[0]["status"]);
        // The first failure ends the check: neither the list nor the gong after it gets a verdict.
        // gongR.mp3 is "leftAsIs" because the bundle records it as absent.
        EXPECT_EQ (fates (objects[0]), "phone_numbers.txt=notReached gong.mp3=notReached gongR.mp3=leftAsIs");
    }
}

TEST (VX40CtlUnitCheck, ABundleWhoseGongFailsTheMp3CheckIsCheckedAllTheSameButNotApplied)
{
    Bench bench;
    const std::string wave = "RIFF\x24\x00\x00\x00WAVEfmt " + std::string (2000, '\0');
    // The fixture writes the bundle through the library. The unit make command would refuse such a
    // gong unless given --force.
    writeBundle (bench.bundle, { { list, jobs::BundleFileKind::phoneList, "+49 30 1\n" },
                                 { gong, jobs::BundleFileKind::gong, wave } }, { gongR });
    auto& unit = bench.add ("VX40", "U0000001");
    unit.put (list, "+49 30 1\n");
    unit.put (gong, wave);

    // Nothing of it is written by a check: it compares what is there.
    const auto checked = bench.run ({ "unit", "check", bench.bundle, "--port", unit.port });
    EXPECT_EQ (checked.exitStatus, 0) << checked.err;

    // Unit and bundle hold the same bytes, so --only-changed would find nothing to write. The
    // apply is refused all the same, which shows that the MP3 check doesn't depend on what
    // differs.
    const auto applied = bench.run ({ "unit", "apply", bench.bundle, "--port", unit.port, "--only-changed" });
    EXPECT_EQ (applied.exitStatus, 1) << applied.err;
    EXPECT_NE (applied.err.find ("[notMp3]"), std::string::npos) << applied.err;
}

TEST (VX40CtlUnitCheck, OnlyChangedOnAUnitThatLacksEveryFileWritesEachAtItsOpen)
{
    Bench bench;
    const auto gongBytes = mp3TestData (4000, 5);
    writeBundle (bench.bundle, { { list, jobs::BundleFileKind::phoneList, "+49 30 1\n" },
                                 { gong, jobs::BundleFileKind::gong, gongBytes } }, { gongR });
    // No file is put on this unit, so each open for reading is refused and both files of the
    // bundle count as changed.
    auto& blank = bench.add ("VX40", "U0000001");

    const auto applied = bench.run ({ "unit", "apply", "--only-changed", bench.bundle, "--port", blank.port, "--json" });
    ASSERT_EQ (applied.exitStatus, 0) << applied.err;
    EXPECT_EQ (fates (jsonObjects (applied.out).at (0)), "phone_numbers.txt=checked gong.mp3=checked gongR.mp3=leftAsIs");
    EXPECT_TRUE (blank.file (gong) == gongBytes);

    // The refused open for reading is all the unit is asked before the write: no read of nothing.
    const auto log = blank.simulator->commandLog();
    // Four questions for the identity come first, then the list is opened with mode 2 for reading
    // and, once that is refused, with mode 1 for writing. No AT+FSREAD or second question may slip
    // in between.
    const std::vector<std::string> expected { "AT+GMI", "AT+GMM", "AT+GMR", "AT+GSN",
                                              "AT+FSOPEN=phone_numbers.txt,2", "AT+FSOPEN=phone_numbers.txt,1" };
    // Only the first six commands are compared; the rest of the log belongs to the transfers. The
    // length is asserted first because begin() plus six would be invalid on a shorter log.
    ASSERT_GE (log.size(), expected.size());
    EXPECT_EQ (std::vector<std::string> (log.begin(), log.begin() + static_cast<long> (expected.size())), expected);

    // --dry-run and --only-changed exclude each other. That is wrong usage, so the status is 2 and
    // not the 1 of a unit that failed.
    const auto usage = bench.run ({ "unit", "apply", "--only-changed", "--dry-run", bench.bundle, "--port", blank.port });
    EXPECT_EQ (usage.exitStatus, 2) << usage.err;
}

} // namespace vx40::test
