// vx40ctl unit make run as a program: a bundle made at the desk from local
// files, and every kind of bad input refused before any file is made, its
// cause named, the folder as it was (no bundle, no temporary file left, a
// bundle already there untouched).

#include "Mp3Fixtures.h"
#include "UnitFixture.h"

#include <algorithm>
#include <fstream>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace vx40::test
{

using namespace units;

namespace
{
    // Takes in names beginning with a dot too, so a hidden temporary file would show. The set
    // sorts them, since a directory is read in no fixed order. Contents aren't compared, nor are
    // folders inside this one entered.
    std::set<std::string> namesIn (const fs::path& folder)
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator (folder))
            names.insert (entry.path().filename().string());
        return names;
    }
}

TEST (VX40CtlUnitMake, ABundleFromFilesSaysItWasMadeFromFilesAndForWhichModel)
{
    Bench bench;
    // The local name is of no matter: door.mp3 becomes gongR.mp3 in the bundle because it is given
    // with --second-gong.
    const auto gongPath = bench.scratch / "door.mp3";
    const auto gongBytes = mp3TestData (5000, 21);
    writeFileContents (gongPath, gongBytes);

    // Only one of the three files is given. The other two are recorded as absent, which later
    // makes an apply leave them as they are.
    const auto made = bench.run ({ "unit", "make", "-o", bench.bundle, "--model", "VX40", "--second-gong", gongPath.string(), "--json" });
    ASSERT_EQ (made.exitStatus, 0) << made.err;
    const auto object = jsonObjects (made.out).at (0);
    EXPECT_EQ (text (object["outcome"]), "succeeded");
    EXPECT_EQ (text (object["bundle"]), bench.bundle);

    // The window's words for the same save.
    const auto said = "Unit bundle saved to " + bench.bundle + " (made from files, for VX40)";
    EXPECT_EQ (text (object["status"]), said);
    // The sentence goes to stderr even with --json, so stdout holds nothing but the object.
    EXPECT_EQ (made.err, said + "\n");

    const auto shown = bench.run ({ "unit", "show", bench.bundle });
    ASSERT_EQ (shown.exitStatus, 0) << shown.err;
    // The text runs from the model straight on to "files:", so no block about a reference unit
    // stands between them.
    EXPECT_NE (shown.out.find ("\nmade from files, for VX40\nfiles:\n  gongR.mp3 (gong): 5000 bytes"), std::string::npos) << shown.out;
    EXPECT_EQ (shown.out.find ("reference unit"), std::string::npos) << shown.out;
    EXPECT_NE (shown.out.find ("  phone_numbers.txt: absent\n  gong.mp3: absent\n"), std::string::npos) << shown.out;

    const auto json = jsonObjects (bench.run ({ "unit", "show", "--json", bench.bundle }).out).at (0);
    // The bundle's own "model" is VX40 while the one inside "reference" is null: a bundle made
    // from files has a model it is for but no unit it was read from.
    EXPECT_EQ (text (json["model"]), "VX40");
    EXPECT_EQ (text (json["madeFrom"]), "files");
    for (const auto* key : { "maker", "model", "firmware", "serialNumber" })
        EXPECT_TRUE (json["reference"][key].isVoid()) << key << " is not null";

    // A unit of the model takes it; one of another is left untouched, by the bundle's model.
    auto& vx40 = bench.add ("VX40", "U0000001");
    auto& vx50 = bench.add ("VX50", "U0000002");
    // One unit takes the bundle and one is refused, so the run as a whole exits with 1 though the
    // first unit is done.
    const auto applied = bench.run ({ "unit", "apply", bench.bundle, "--port", vx40.port, "--port", vx50.port, "--json" });
    EXPECT_EQ (applied.exitStatus, 1) << applied.err;
    const auto objects = jsonObjects (applied.out);
    // The files the bundle holds come first and the absent ones after them, so gongR.mp3 leads
    // here, unlike in the check of a full bundle.
    EXPECT_EQ (fates (objectFor (objects, vx40.port)), "gongR.mp3=checked phone_numbers.txt=leftAsIs gong.mp3=leftAsIs");
    EXPECT_EQ (text (objectFor (objects, vx50.port)["cause"]), "modelMismatch");
    EXPECT_TRUE (vx40.file (gongR) == gongBytes);
    EXPECT_FALSE (vx50.has (gongR));
}

// Each case spoils one thing and expects exit status, cause and words for it. After each run the
// output folder is compared with its state before the first, so a file left by one case is noticed
// in that case.
TEST (VX40CtlUnitMake, BadInputIsRefusedBeforeAnyFileIsMadeWithItsCauseNamed)
{
    Bench bench;
    // Inputs and output have folders of their own, so `out` holds only the old bundle and any
    // further name there must come from a run.
    const auto in = bench.scratch / "in";
    const auto out = bench.scratch / "out";
    fs::create_directories (in);
    fs::create_directories (out);
    fs::create_directories (in / "a-folder.mp3");

    writeFileContents (in / "list.txt", "+49 30 1\n");
    writeFileContents (in / "comments.txt", "# nobody yet\n\n");
    // The length 11 is given because the text holds a NUL: 8 characters and a line break, the NUL,
    // and one more line break. Without it the string would end at the NUL and be an ordinary list.
    writeFileContents (in / "nul.txt", std::string ("+49 30 1\n\0\n", 11));
    writeFileContents (in / "gong.mp3", mp3TestData (4000, 1));
    writeFileContents (in / "empty.mp3", "");
    writeFileContents (in / "wave.mp3", "RIFF\x24\x00\x00\x00WAVEfmt " + std::string (3000, '\0'));
    writeFileContents (in / "unreadable.txt", "+49 30 1\n");
    ::chmod ((in / "unreadable.txt").c_str(), 0);
    ::mkfifo ((in / "fifo.txt").c_str(), 0600);
    {
        // Sparse: 64 MiB and one byte, without the disk.
        std::ofstream large (in / "large.mp3", std::ios::binary);
        // Seeking to 67108864 and writing one byte gives a size of 67108865, one more than the
        // limit. The block closes the stream at its end, so the file is complete before a run
        // looks at it.
        large.seekp (64 * 1024 * 1024);
        large.put ('\0');
    }

    // The bundle of most cases is written over this file, whose text is no bundle at all, so the
    // least change to it can be seen.
    const auto old = out / "site.vx40unit";
    writeFileContents (old, "the bundle that was there");
    const auto path = [&in] (const char* name) { return (in / name).string(); };

    struct Case
    {
        std::string name;
        std::vector<std::string> arguments;   // after "unit make"; -o is the old bundle unless given
        // 1 for input that is refused, with an object on stdout; 2 for wrong usage. The loop looks
        // at `cause` only for 1.
        int exitStatus;
        std::string cause;                    // "" for wrong usage, which has no JSON
        std::string says;                     // in the status or the usage message
    };

    // Where a case gives two inputs, the first is good: "gong a folder" comes with a valid list,
    // so the refusal can only be about the gong, and a good first file must not lead to a bundle.
    const std::vector<Case> cases = {
        { "list missing", { "--list", path ("none.txt") }, 1, "localMissing", "none.txt does not exist" },
        { "list a folder", { "--list", in.string() }, 1, "localIsFolder", "is a folder" },
        { "list a pipe", { "--list", path ("fifo.txt") }, 1, "localNotAFile", "fifo.txt" },
        { "list unreadable", { "--list", path ("unreadable.txt") }, 1, "localUnreadable", "cannot be read" },
        { "list without a number", { "--list", path ("comments.txt") }, 1, "localEmpty",
          "ERROR: couldn't make the unit bundle: phone_numbers.txt holds no number (--force makes the bundle anyway)" },
        { "list not text", { "--list", path ("nul.txt") }, 1, "other", "phone_numbers.txt is not a phone list" },
        { "gong a folder", { "--list", path ("list.txt"), "--gong", path ("a-folder.mp3") }, 1, "localIsFolder", "is a folder" },
        { "gong too large", { "--gong", path ("large.mp3") }, 1, "tooLarge", "larger than 64 MiB" },
        { "gong empty", { "--gong", path ("empty.mp3") }, 1, "localEmpty", "gong.mp3 does not look like an MP3 file" },
        { "second gong not MP3", { "--gong", path ("gong.mp3"), "--second-gong", path ("wave.mp3") }, 1, "notMp3",
          "gongR.mp3 does not look like an MP3 file" },
        { "model with an escape", { "--list", path ("list.txt"), "--model", "VX40\x1b[2J" }, 1, "other", "control characters" },
        { "model with a line break", { "--list", path ("list.txt"), "--model", "VX40\nVX41" }, 1, "other", "control characters" },
        { "output's folder missing", { "--list", path ("list.txt"), "-o", (out / "none" / "x.vx40unit").string() }, 1,
          "folderMissing", "does not exist" },
        { "output a folder", { "--list", path ("list.txt"), "-o", out.string() }, 1, "localIsFolder", "is a folder" },
        { "model empty", { "--list", path ("list.txt"), "--model", "" }, 2, "", "--model needs a value" },
        { "no model", { "--list", path ("list.txt"), "--model" }, 2, "", "--model needs a value" },
        { "no file", {}, 2, "", "unit make needs a file" },
    };

    // Taken once, after the old bundle is in place and before the first run, and used for all
    // cases and for the forced run.
    const auto before = namesIn (out);

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);

        if (testCase.name == "list unreadable" && ::geteuid() == 0)
            continue;   // root reads a file of mode 0 all the same

        std::vector<std::string> arguments { "unit", "make", "--json" };
        // The defaults for -o and --model are added only where the case doesn't name the option
        // itself, so an option isn't given twice. A --model without a value counts as named, or
        // the default would hide the mistake.
        const auto givesOutput = std::find (testCase.arguments.begin(), testCase.arguments.end(), "-o") != testCase.arguments.end();
        const auto givesModel = std::find (testCase.arguments.begin(), testCase.arguments.end(), "--model") != testCase.arguments.end();

        if (! givesOutput)
            arguments.insert (arguments.end(), { "-o", old.string() });
        if (! givesModel)
            arguments.insert (arguments.end(), { "--model", "VX40" });

        // The case's own arguments go last. In "no model" the --model must end the command line,
        // or the option after it could be taken for its value.
        arguments.insert (arguments.end(), testCase.arguments.begin(), testCase.arguments.end());

        const auto run = bench.run (arguments);
        EXPECT_EQ (run.exitStatus, testCase.exitStatus) << run.err;
        // Searched for anywhere in stderr, so `says` can be part of a sentence, such as "is a
        // folder", whatever path stands before it.
        EXPECT_NE (run.err.find (testCase.says), std::string::npos) << run.err;

        if (testCase.exitStatus == 1)
        {
            const auto objects = jsonObjects (run.out);
            // A refusal gives one object and no more. The count is asserted because objects[0] is
            // read next.
            ASSERT_EQ (objects.size(), 1u) << run.out;
            EXPECT_EQ (text (objects[0]["cause"]), testCase.cause) << text (objects[0]["status"]);
            EXPECT_EQ (text (objects[0]["status"]).rfind ("ERROR: ", 0), 0u) << text (objects[0]["status"]);
        }

        // Nothing made, nothing half-written, the bundle that was there as it was.
        EXPECT_EQ (namesIn (out), before);
        EXPECT_EQ (fileContents (old), "the bundle that was there");
    }

    // --force lets through a list without a number and a gong that fails the MP3 check, nothing else.
    const auto forced = bench.run ({ "unit", "make", "-o", old.string(), "--model", "VX40", "--force",
                                     "--list", path ("comments.txt"), "--gong", path ("wave.mp3") });
    EXPECT_EQ (forced.exitStatus, 0) << forced.err;
    // The forced bundle takes the old one's place under the same name, with no temporary file left
    // beside it; the next line shows that its contents are new.
    EXPECT_EQ (namesIn (out), before);
    EXPECT_NE (fileContents (old), "the bundle that was there");

    // A list with a NUL isn't text, and --force doesn't change that: it passes over a list without
    // numbers, not one that can't be read as a list.
    const auto stillNotText = bench.run ({ "unit", "make", "-o", old.string(), "--model", "VX40", "--force", "--list", path ("nul.txt") });
    EXPECT_EQ (stillNotText.exitStatus, 1) << stillNotText.err;
}

} // namespace vx40::test
