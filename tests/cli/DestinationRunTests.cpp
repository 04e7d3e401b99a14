// Where vx40ctl puts what it reads, and what it refuses before a device is
// asked, run as a program against simulated devices: what lands on disk, on
// the device and on standard output, and the exit status.

#include "Eventually.h"
#include "FleetFixture.h"

#include <audio/Mp3Check.h>

#include <gtest/gtest.h>

#include <functional>
#include <regex>

namespace vx40::test
{

namespace fs = std::filesystem;
using namespace vx40::test::fleet;

namespace
{
    // Compared whole, with a line end added for standard error and without one for the JSON status
    // field, so a change of wording in the program has to be made here too.
    const std::string emptyListStatus = "ERROR: the list is empty: writing it would remove every number on the device; "
                                        "--force writes it anyway";

    // Two comment lines and a blank one: the text has bytes but no number, so the cases that use
    // it show that the refusal goes by content and not by size.
    const std::string commentsOnly = "# Night shift\r\n\r\n   # nobody on call\r\n";
    // The text must stay free of zero bytes, because building a string from a literal stops at the
    // first one. The last escape ends at the W, which is no hex digit; a letter from A to F there
    // would be read into it.
    const std::string notMp3 = "RIFF\x24\x08\x01\x01WAVEfmt a sound, but no MP3";

    // The checks call this again instead of keeping what was stored, so equal arguments must give
    // equal bytes. The second argument is 11 for unit 0 and 12 for unit 1, to tell one device's
    // gong from another's.
    std::string gongOf (std::size_t unit)       { return binaryTestData (3000, 11 + static_cast<unsigned> (unit)); }
    // Unit 0 gets the number +49 30 1000 and unit 1 gets +49 30 1001, so a list taken from the
    // wrong device fails the comparison.
    std::string listOf (std::size_t unit)       { return "+49 30 " + std::to_string (1000 + unit) + "\r\n# unit\r\n"; }
}

// Each row of the table is one run of the program against a fleet of its own. The loop at the end
// sets up the same files for every row, runs the command, compares the exit status and then hands
// over to the row's own check.
TEST (VX40CtlDestinations, WhereReadsGoAndWhatIsRefusedBeforeAnyDeviceIsAsked)
{
    const std::vector<std::string> one = { "VX40_AT_PORT" };
    const std::vector<std::string> two = { "VX40_AT_PORT_1", "VX40_AT_PORT_2" };

    struct Case
    {
        const char* what;
        std::vector<std::string> units;
        std::vector<std::string> arguments;
        int exitStatus;
        // Called after the run while the fleet still exists, so it can look at the working
        // directory, the devices and the captured output together.
        std::function<void (Fleet&, const ChildResult&)> check;
    };

    // Nothing of the device's changed, nothing written but what the test put there.
    const auto untouched = [] (Fleet& f, const ChildResult&)
    {
        // Relies on the main loop having stored gongOf (i) and listOf (i) on device i before the
        // run.
        for (std::size_t i = 0; i < f.devices.size(); ++i)
        {
            EXPECT_EQ (f.device (i).file ("gong.mp3"), gongOf (i));
            EXPECT_EQ (f.device (i).file ("phone_numbers.txt"), listOf (i));
        }
        EXPECT_FALSE (fs::exists (f.work / "-")) << "no file or folder named -";
        // Unchanged files alone would not show this: a command that only reads leaves them as they
        // were but has still talked to the device.
        EXPECT_FALSE (f.anyDeviceHeardAnything());
        EXPECT_TRUE (f.logLines().empty()) << "no job ran";
    };

    // The name a saved file gets inside a folder: VX40_AT_PORT and gong.mp3 give
    // VX40_AT_PORT-gong.mp3.
    const auto perDevice = [] (const std::string& unit, const char* deviceFile) { return unit + "-" + deviceFile; };

    // The checks capture untouched and perDevice by reference, so both must be declared before
    // this table and outlive it. In these rows exit status 2 goes with a misuse of "-", and 1 with
    // a local file or folder that cannot be used.
    const Case cases[] = {
        { "save-gong to -: the gong's bytes on standard output", one, { "save-gong", "-" }, 0,
          [] (Fleet& f, const ChildResult& r)
          {
              EXPECT_EQ (r.out, gongOf (0));
              // The status text goes to standard error, which keeps standard output byte for byte
              // the gong.
              EXPECT_EQ (r.err, "Gong file read\n");
              EXPECT_FALSE (fs::exists (f.work / "-"));
          } },

        { "save-gong -o -, the port named by its label", two, { "save-gong", "--port", "VX40_AT_PORT_2", "-o", "-" }, 0,
          [] (Fleet& f, const ChildResult& r)
          {
              EXPECT_EQ (r.out, gongOf (1));
              EXPECT_FALSE (fs::exists (f.work / "-")) << "no folder named -";
              EXPECT_TRUE (f.device (0).commands().empty()) << "only the device named";
          } },

        { "read-list -o into a folder that is there", one, { "read-list", "-o", "backup/" }, 0,
          [&] (Fleet& f, const ChildResult& r)
          {
              EXPECT_EQ (r.err, "Ready\n");
              EXPECT_EQ (fileContents (f.work / "backup" / perDevice ("VX40_AT_PORT", "phone_numbers.txt")), listOf (0));
              EXPECT_TRUE (fs::is_directory (f.work / "backup"));
          } },

        { "save-gong into a folder that is there, without a slash", one, { "save-gong", "backup" }, 0,
          [&] (Fleet& f, const ChildResult&)
          {
              // The argument has no slash at its end; it counts as a folder because the loop below
              // made "backup" before the run.
              EXPECT_EQ (fileContents (f.work / "backup" / perDevice ("VX40_AT_PORT", "gong.mp3")), gongOf (0));
          } },

        { "read-list -o newdir/: the folder is made, the file named per device", one, { "read-list", "-o", "newdir/" }, 0,
          [&] (Fleet& f, const ChildResult& r)
          {
              EXPECT_EQ (r.out, "");
              // A failed ASSERT leaves only this lambda, so the main loop still goes on to its
              // check for open files.
              ASSERT_TRUE (fs::is_directory (f.work / "newdir"));
              EXPECT_EQ (fileContents (f.work / "newdir" / perDevice ("VX40_AT_PORT", "phone_numbers.txt")), listOf (0));
          } },

        { "save-gong FILE as newdir/", one, { "save-gong", "--json", "gongs/" }, 0,
          [&] (Fleet& f, const ChildResult& r)
          {
              const auto path = f.work / "gongs" / perDevice ("VX40_AT_PORT", "gong.mp3");
              EXPECT_EQ (fileContents (path), gongOf (0));
              const auto objects = jsonLines (r.out);
              ASSERT_EQ (objects.size(), 1u) << r.out;
              // The argument was the relative "gongs/", but the output field holds the full path
              // of the file, with the device's name in it.
              EXPECT_EQ (field (objects[0], "output"), path.string());

              // Seconds with exactly three decimals, in the JSON and in the log alike.
              const std::regex seconds (R"("seconds": \d+\.\d{3}, )");
              // The comma right after the digits makes the three exact: 0.250 matches, while 0.25
              // and 0.2504 do not.
              EXPECT_TRUE (std::regex_search (r.out, seconds)) << r.out;
              const auto log = fileContents (f.state / "vx40-configurator" / "jobs.log");
              EXPECT_TRUE (std::regex_search (log, seconds)) << log;
          } },

        { "read-list -o FILE", one, { "read-list", "-o", "copy.txt" }, 0,
          [] (Fleet& f, const ChildResult& r)
          {
              EXPECT_EQ (r.out, "");
              // With one device, a name that does not exist yet and has no slash becomes a file.
              // The next case gives such a name with two devices, and there it becomes a folder.
              EXPECT_TRUE (fs::is_regular_file (f.work / "copy.txt"));
              EXPECT_EQ (fileContents (f.work / "copy.txt"), listOf (0));
          } },

        { "several devices into a new folder, and the sum of them", two, { "save-gong", "--all", "-o", "gongs" }, 0,
          [&] (Fleet& f, const ChildResult& r)
          {
              for (std::size_t i = 0; i < 2; ++i)
                  EXPECT_EQ (fileContents (f.work / "gongs" / perDevice (f.linkNames[i], "gong.mp3")), gongOf (i));
              EXPECT_EQ (linesOf (r.err).back(), "2 of 2 succeeded");
          } },

        { "- with --json", one, { "save-gong", "--json", "-" }, 2,
          [&] (Fleet& f, const ChildResult& r)
          {
              untouched (f, r);
              const auto objects = jsonLines (r.out);
              ASSERT_EQ (objects.size(), 1u) << r.out;
              EXPECT_EQ (field (objects[0], "outcome"), "invalidInput");
              EXPECT_EQ (field (objects[0], "status"), "--json takes standard output: give FILE for the gong");
              EXPECT_EQ (field (objects[0], "port"), f.link ("VX40_AT_PORT"));
              // Searching backwards from position 0 can only match at the very start, so this pins
              // the beginning of the message and leaves the rest open.
              EXPECT_EQ (r.err.rfind ("vx40ctl: --json takes standard output", 0), 0u) << r.err;
          } },

        { "- with several devices", two, { "save-gong", "--all", "-" }, 2,
          [&] (Fleet& f, const ChildResult& r)
          {
              untouched (f, r);
              EXPECT_EQ (r.out, "");
              EXPECT_EQ (r.err.rfind ("vx40ctl: several gongs cannot share standard output", 0), 0u) << r.err;
          } },

        { "a file where the folder should be", one, { "read-list", "-o", "empty.txt/" }, 1,
          [&] (Fleet& f, const ChildResult& r)
          {
              untouched (f, r);
              // The path is reported without the slash that the argument "empty.txt/" ended with.
              EXPECT_EQ (r.err, "ERROR: couldn't save phone list file: " + (f.work / "empty.txt").string() + " is not a folder\n");
              EXPECT_EQ (fileContents (f.work / "empty.txt"), commentsOnly);
          } },

        { "write-list of a list without a number", one, { "write-list", "empty.txt" }, 1,
          [&] (Fleet& f, const ChildResult& r)
          {
              untouched (f, r);
              EXPECT_EQ (r.err, emptyListStatus + "\n");
          } },

        { "write-list of nothing from standard input", one, { "write-list", "-" }, 1,
          [&] (Fleet& f, const ChildResult& r)
          {
              untouched (f, r);
              EXPECT_EQ (r.err, emptyListStatus + "\n");
          } },

        { "write-list --force of a list without a number", one, { "write-list", "--force", "empty.txt" }, 0,
          [] (Fleet& f, const ChildResult& r)
          {
              EXPECT_EQ (r.err, "File written\n");
              // With --force the file arrives as it is, comments and CRLF line ends included.
              EXPECT_EQ (f.device (0).file ("phone_numbers.txt"), commentsOnly);
          } },

        { "write-list --json of a list without a number, on two devices", two, { "write-list", "--all", "--json", "empty.txt" }, 1,
          [&] (Fleet& f, const ChildResult& r)
          {
              untouched (f, r);
              const auto objects = jsonLines (r.out);
              // A refusal that comes before any device is asked is still reported once for each
              // device chosen, in the order of the units.
              ASSERT_EQ (objects.size(), 2u) << r.out;
              for (std::size_t i = 0; i < 2; ++i)
              {
                  EXPECT_EQ (field (objects[i], "port"), f.link (f.linkNames[i]));
                  EXPECT_EQ (field (objects[i], "job"), "write-list");
                  EXPECT_EQ (field (objects[i], "outcome"), "emptyFile");
                  EXPECT_EQ (field (objects[i], "status"), emptyListStatus);
                  // Zero although empty.txt itself holds bytes. The cast reads the JSON value as
                  // an integer so that numbers are compared.
                  EXPECT_EQ (static_cast<juce::int64> (objects[i]["bytes"]), 0);
              }
          } },

        { "write-gong --json of a file that is no MP3, on two devices", two, { "write-gong", "--all", "--json", "sound.wav" }, 1,
          [&] (Fleet& f, const ChildResult& r)
          {
              untouched (f, r);
              // The reason in the brackets comes from the checker itself, called on the same
              // bytes, so only the words around it are fixed here.
              const auto status = "ERROR: gong file " + (f.work / "sound.wav").string() + " does not look like an MP3 file ("
                                + audio::checkMp3Bytes (notMp3).problem + "); --force writes it anyway";
              // The whole of standard error is compared: the message appears once for both
              // devices, whereas the JSON repeats it in each object.
              EXPECT_EQ (r.err, status + "\n");
              const auto objects = jsonLines (r.out);
              ASSERT_EQ (objects.size(), 2u) << r.out;
              for (std::size_t i = 0; i < 2; ++i)
              {
                  EXPECT_EQ (field (objects[i], "port"), f.link (f.linkNames[i]));
                  EXPECT_EQ (field (objects[i], "deviceFile"), "gong.mp3");
                  EXPECT_EQ (field (objects[i], "outcome"), "invalidInput");
                  EXPECT_EQ (field (objects[i], "status"), status);
              }
          } },

        { "write-gong --json of a file that is not there", one, { "write-gong", "--json", "absent.mp3" }, 1,
          [&] (Fleet& f, const ChildResult& r)
          {
              untouched (f, r);
              const auto objects = jsonLines (r.out);
              ASSERT_EQ (objects.size(), 1u) << r.out;
              EXPECT_EQ (field (objects[0], "outcome"), "localFileFailed");
              EXPECT_EQ (field (objects[0], "status"),
                         "ERROR: couldn't read gong file: " + (f.work / "absent.mp3").string() + " does not exist");
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new fleet for each row, so a file or folder left by one case cannot decide where the
        // next one writes.
        Fleet fleet (c.units);

        for (std::size_t i = 0; i < c.units.size(); ++i)
        {
            fleet.device (i).putFile ("gong.mp3", gongOf (i));
            fleet.device (i).putFile ("phone_numbers.txt", listOf (i));
        }
        // Only "backup" is made in advance. The rows that name "newdir/" or "gongs" depend on
        // those folders being absent.
        fs::create_directory (fleet.work / "backup");
        writeFileContents (fleet.work / "empty.txt", commentsOnly);
        writeFileContents (fleet.work / "sound.wav", notMp3);

        const auto r = fleet.run (c.arguments);

        EXPECT_EQ (r.exitStatus, c.exitStatus) << r.err;
        c.check (fleet, r);

        // A device may close its file a little after the program has ended, so the count is polled
        // up to the limit and not read just once.
        for (auto& device : fleet.devices)
            EXPECT_TRUE (eventually ([&] { return device.simulator.openFileCount() == 0; }, deviceWaitLimit));
    }
}

TEST (VX40CtlDestinations, AnEmptyListReadReplacesTheOutputWithAFileOfNoBytesAndRemovesNothing)
{
    // A unit whose list holds no bytes: the file saved holds none either,
    // whether it replaces a file that was there or is made in a folder.
    struct Case
    {
        const char* what;
        std::vector<std::string> arguments;
        const char* saved;   // under the working directory
    };

    const Case cases[] = {
        { "over an existing file", { "read-list", "-o", "out/list.txt" }, "out/list.txt" },
        { "into a folder, over an existing file", { "read-list", "-o", "out/" }, "out/VX40_AT_PORT-phone_numbers.txt" },
        { "into a folder that is not there yet", { "read-list", "-o", "new/" }, "new/VX40_AT_PORT-phone_numbers.txt" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fleet fleet ({ "VX40_AT_PORT" });
        // The file is there but has no bytes, which differs from a device without a list.
        fleet.device (0).putFile ("phone_numbers.txt", "");
        fs::create_directory (fleet.work / "out");
        writeFileContents (fleet.work / "out" / "list.txt", listOf (0));
        // The two old files have different contents, so the checks below can tell which one was
        // replaced or mixed up.
        writeFileContents (fleet.work / "out" / "VX40_AT_PORT-phone_numbers.txt", listOf (1));

        const auto r = fleet.run (c.arguments);
        EXPECT_EQ (r.exitStatus, 0) << r.err;
        EXPECT_EQ (r.err, "Ready\n");

        const auto saved = fleet.work / c.saved;
        // This has to stop the test, since file_size throws when the file does not exist.
        ASSERT_TRUE (fs::is_regular_file (saved)) << "the read made its file";
        EXPECT_EQ (fs::file_size (saved), 0u);

        // Nothing else was touched, and no temporary file stayed behind.
        for (const auto* other : { "out/list.txt", "out/VX40_AT_PORT-phone_numbers.txt" })
        {
            // For the "new/" case neither name equals the saved path, so both old files are
            // compared.
            if (fleet.work / other != saved)
            {
                EXPECT_EQ (fileContents (fleet.work / other), other == std::string ("out/list.txt") ? listOf (0) : listOf (1));
            }
        }

        std::size_t files = 0;
        for (const auto& entry : fs::recursive_directory_iterator (fleet.work))
            files += entry.is_regular_file() ? 1u : 0u;
        // Two files were there before the run. Replacing one leaves 2, and a file in the new
        // folder makes 3; a leftover temporary file anywhere below the working directory would
        // raise the count.
        EXPECT_EQ (files, std::string (c.saved).rfind ("new/", 0) == 0 ? 3u : 2u);
    }
}

} // namespace vx40::test
