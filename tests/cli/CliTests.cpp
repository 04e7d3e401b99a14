// vx40ctl run as a script runs it, against the device simulator: exit
// statuses, the exact outcome on standard error, the data on standard output,
// what each command leaves on the device and on disk, the choice of port,
// the progress bar on a terminal, and Ctrl+C in the middle of a transfer.
//
// The child finds the simulator through the virtual-port folder of port
// discovery: its XDG_RUNTIME_DIR is a fresh private folder whose vx40-ports/
// holds links to the simulators' pseudo-terminals, and that folder is all it
// lists (OwnPortFolder.h): none of the machine's own serial ports.

#include <jobs/GongFromFile.h>
#include "ChildProcess.h"
#include "Eventually.h"
#include "Mp3Fixtures.h"
#include "PseudoTerminal.h"
#include "SimulatorOnPseudoTerminal.h"

#include <audio/Mp3Check.h>
#include <jobs/DeviceJobs.h>
#include <jobs/JobStatus.h>
#include <serial/PortDiscovery.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <list>
#include <regex>
#include <sstream>
#include <thread>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vx40::test
{

namespace fs = std::filesystem;
using sim::Fault;
using namespace vx40::jobs;

namespace
{
    // 8N1 puts ten bits on the line for a byte (start, eight data, stop), so 115200 / 10 = 11520
    // bytes a second. Tests pass it to Bench when a transfer must last: 40000 bytes then take
    // about 3.5 s.
    constexpr uint32_t lineRate = 11520;   // 115200 baud, 8N1

    /** `text` as a regular expression that matches only itself. */
    std::string escaped (const std::string& text)
    {
        // The bracket expression lists the characters with a meaning in ECMAScript patterns, and
        // `$&` in the replacement stands for the character matched. So "1.5 (x)" becomes "1\.5
        // \(x\)". Used where a job's status goes into a larger pattern.
        return std::regex_replace (text, std::regex (R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    }

    // Takes one level only: the parent must exist already, and a path that exists makes mkdir fail
    // and so throws. Mode 0700 keeps the folder to its owner, as a runtime folder is expected to
    // be.
    void makePrivateDirectory (const fs::path& path)
    {
        if (::mkdir (path.c_str(), 0700) != 0)
            throw std::runtime_error ("mkdir failed: " + path.string());
    }

    // `size` is a lower limit, not the exact length, because lines are added whole. The heading
    // has 15 bytes and a line with the default prefix 16, so listOf (700) adds 43 numbers and
    // gives 703 bytes. The numbers count up from 1000000, which keeps them at seven digits and the
    // lines equally long.
    std::string listOf (size_t size, const std::string& prefix = "+49 30 ")
    {
        std::string list = "# Night shift\r\n";
        for (int i = 0; list.size() < size; ++i)
            list += prefix + std::to_string (1000000 + i) + "\r\n";
        return list;
    }

    /** A machine with a modem of its own would make the one "AT PORT" ambiguous. */
    /** vx40ctl where no device is needed. */
    ChildResult runAlone (std::vector<std::string> arguments)
    {
        // Sets no XDG_RUNTIME_DIR and no working directory, unlike Bench::setup. Use it only for
        // commands that look for no port, such as help, version and gong-info, and give those
        // absolute paths.
        ChildSetup setup;
        setup.arguments = std::move (arguments);
        return runChild (VX40CTL_PROGRAM, setup);
    }

    /** A simulated device, linked for vx40ctl under the given names, and a
        working directory for the child. */
    struct Bench
    {
        explicit Bench (uint32_t rate = 0, std::vector<std::string> linkNames = { "VX40_AT_PORT" })
            : device (rate)
        {
            // mkdir makes a single level, so the runtime folder has to come before the vx40-ports
            // folder inside it.
            makePrivateDirectory (runtime);
            makePrivateDirectory (runtime / "vx40-ports");
            fs::create_directory (work);

            // An empty list of names leaves the bench's own device unlinked. A test that wants to
            // choose the visible ports itself starts from there and calls link().
            for (const auto& name : linkNames)
                link (name, device);
        }

        // Makes `target` visible to the child as a virtual port. The display name comes from the
        // link's name: VX40_AT_PORT is shown as "VX40 AT PORT (virtual)". A name already taken
        // makes create_symlink throw. Each port needs a terminal of its own, since two links to
        // one terminal count as one port.
        void link (const std::string& name, const SimulatorOnPseudoTerminal& target) const
        {
            fs::create_symlink (target.simulator.slavePath(), linkPath (name));
        }

        std::string linkPath (const std::string& name) const   { return (runtime / "vx40-ports" / name).string(); }
        // Commands get relative names while the messages name the full path, so expected messages
        // are put together with this.
        std::string absolute (const std::string& relative) const { return (work / relative).string(); }

        // Both settings matter: XDG_RUNTIME_DIR leads port discovery to this bench's links, and
        // the working directory is where relative file arguments are read and written. Tests that
        // need more, such as a terminal for standard error, change the returned setup before they
        // start the child.
        ChildSetup setup (std::vector<std::string> arguments, std::string input = {}) const
        {
            ChildSetup s;
            s.arguments = std::move (arguments);
            s.input = std::move (input);
            s.environment["XDG_RUNTIME_DIR"] = runtime.string();
            s.workingDirectory = work.string();
            return s;
        }

        ChildResult run (std::vector<std::string> arguments, std::string input = {}) const
        {
            return runChild (VX40CTL_PROGRAM, setup (std::move (arguments), std::move (input)));
        }

        // Must stay the first member: runtime and work take their paths from device.directory, and
        // members are initialised in the order they are declared, whatever the constructor says.
        SimulatorOnPseudoTerminal device;
        const fs::path runtime = device.directory / "runtime";
        const fs::path work = device.directory / "work";
    };

    // The machine's own ports, "AT PORT"s among them, are none of these tests'
    // business: vx40ctl keeps to the test's own virtual-port folder
    // (OwnPortFolder.h), so the tests run whatever is attached.
    class VX40Ctl : public ::testing::Test
    {
    };
}

//==============================================================================
TEST_F (VX40Ctl, VersionAndHelpGoToStandardOutput)
{
    // Output is compared whole, so the version stays one bare line that a script can use without
    // cutting anything off.
    const auto version = runAlone ({ "--version" });
    EXPECT_EQ (version.exitStatus, 0);
    EXPECT_EQ (version.out, VX40CTL_VERSION "\n");
    EXPECT_EQ (version.err, "");

    struct Case { std::vector<std::string> arguments; const char* usageLine; };

    // The help option is tried before and after the command's name, in its long and short form.
    const Case cases[] = {
        { { "--help" },               "Usage: vx40ctl COMMAND" },
        { { "-h" },                   "Usage: vx40ctl COMMAND" },
        { { "ports", "--help" },      "Usage: vx40ctl ports" },
        { { "read-list", "--help" },  "Usage: vx40ctl read-list" },
        { { "--help", "write-list" }, "Usage: vx40ctl write-list" },
        { { "write-gong", "-h" },     "Usage: vx40ctl write-gong" },
        { { "save-gong", "--help" },  "Usage: vx40ctl save-gong" },
        { { "gong-info", "--help" },  "Usage: vx40ctl gong-info" },
        // --help needs nothing else the command needs
        { { "write-list", "--port", "nowhere", "--help" }, "Usage: vx40ctl write-list" },
    };

    for (const auto& c : cases)
    {
        const auto r = runAlone (c.arguments);
        const auto name = ::testing::PrintToString (c.arguments);

        EXPECT_EQ (r.exitStatus, 0) << name;
        // rfind with position 0 can match only at the very start, so this is a test for a prefix:
        // the usage line has to come first, not just somewhere in the help.
        EXPECT_EQ (r.out.rfind (c.usageLine, 0), 0u) << name << ":\n" << r.out;
        EXPECT_EQ (r.err, "") << name;
    }

    // Scripts must know that writing goes ahead unasked.
    for (const auto& help : { std::vector<std::string> { "--help" },
                              std::vector<std::string> { "write-list", "--help" },
                              std::vector<std::string> { "write-gong", "--help" } })
    {
        EXPECT_NE (runAlone (help).out.find ("without asking for confirmation"), std::string::npos)
            << ::testing::PrintToString (help);
    }
}

TEST_F (VX40Ctl, GongInfoTellsWhatTheMp3CheckFindsAndFailsOnAFileThatDoesNotDecode)
{
    TemporaryDirectory folder;
    const auto cbr = encodeToneWithLame ({ 44100, 2, 3.0, { "-b", "128" } }, folder.path(), "cbr");
    // Differs from the first file in what the check has to cope with: an ID3v2 tag stands before
    // the first audio frame, the bit rate varies, and 16 kHz is a sample rate of MPEG-2 and not of
    // MPEG-1.
    const auto vbr = encodeToneWithLame ({ 16000, 1, 2.5, { "-V", "6", "--add-id3v2", "--tt", "Door gong" } }, folder.path(), "vbr");
    const auto vbrPath = (folder / "vbr.mp3").string();
    writeFileContents (folder / "cbr.mp3", cbr);
    writeFileContents (vbrPath, vbr);
    // A frame of 128 kbit/s at 44.1 kHz has 144 * 128000 / 44100, about 418 bytes. Taking 100 off
    // the end therefore damages the last frame only and leaves the earlier ones whole.
    writeFileContents (folder / "cut.mp3", cbr.substr (0, cbr.size() - 100));
    writeFileContents (folder / "sound.wav", "RIFF\x24\x08\x01\x01WAVEfmt a sound, but no MP3");

    // As a person reads it.
    const auto shown = runAlone ({ "gong-info", (folder / "cbr.mp3").string() });
    EXPECT_EQ (shown.exitStatus, 0) << shown.err;
    // The whole text is pinned, with its order and its aligned columns. Only the byte count is
    // taken from the encoded data, because it depends on the encoder.
    EXPECT_EQ (shown.out, "decodes:  yes\n"
                          "duration: 3.0 s\n"
                          "format:   MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, stereo\n"
                          "bytes:    " + std::to_string (cbr.size()) + "\n");
    EXPECT_EQ (shown.err, "");

    // A file that can be read but does not decode still gets its report on standard output; only
    // the exit status turns to 1. A missing file, below, gives no report, just an error on
    // standard error.
    const auto wav = runAlone ({ "gong-info", (folder / "sound.wav").string() });
    EXPECT_EQ (wav.exitStatus, 1);
    EXPECT_EQ (wav.out, "decodes:  no (no ID3 tag, no MPEG audio frame at its start)\nbytes:    35\n");

    const auto missing = runAlone ({ "gong-info", (folder / "missing.mp3").string() });
    EXPECT_EQ (missing.exitStatus, 1);
    EXPECT_EQ (missing.out, "");
    EXPECT_EQ (missing.err, "ERROR: couldn't read gong file: " + (folder / "missing.mp3").string() + " does not exist\n");

    // As a script reads it: one JSON object.
    struct Case
    {
        // An absolute path, since runAlone gives the child no working directory of its own. It is
        // also the text the JSON must repeat under "file".
        std::string file;
        int exitStatus;
        std::function<void (const juce::var&)> check;
    };

    const Case cases[] = {
        { vbrPath, 0, [&] (const juce::var& o)
          {
              EXPECT_EQ (o["file"].toString(), juce::String (vbrPath));
              EXPECT_TRUE (static_cast<bool> (o["decodes"]));
              EXPECT_EQ (o["problem"].toString(), "");
              EXPECT_EQ (o["format"].toString(), "MPEG-2 Layer III");
              EXPECT_TRUE (static_cast<bool> (o["variableBitRate"]));
              // With a variable bit rate the figure depends on the encoder's choices, so it only
              // has to be positive.
              EXPECT_GT (static_cast<int> (o["bitrateKbps"]), 0);
              EXPECT_EQ (static_cast<int> (o["sampleRate"]), 16000);
              EXPECT_EQ (static_cast<int> (o["channels"]), 1);
              // Encoders pad the sound to whole frames and add some delay. A frame here is 576
              // samples at 16 kHz, 36 ms, so the tolerance leaves room for about four frames.
              EXPECT_NEAR (static_cast<double> (o["seconds"]), 2.5, 0.15);
              EXPECT_EQ (static_cast<juce::int64> (o["bytes"]), static_cast<juce::int64> (vbr.size()));
              EXPECT_TRUE (o["description"].toString().startsWith ("MPEG-2 Layer III, ")) << o["description"].toString();
          } },
        { (folder / "cut.mp3").string(), 1, [&] (const juce::var& o)
          {
              EXPECT_FALSE (static_cast<bool> (o["decodes"]));
              EXPECT_TRUE (o["problem"].toString().startsWith ("cut off in its last frame")) << o["problem"].toString();
              // Built from the reported problem, so the two fields must agree while the detail
              // after "cut off in its last frame" stays free.
              EXPECT_EQ (o["description"].toString(), "not an MP3 file (" + o["problem"].toString() + ")");
              // Void, not 0 or an empty text: a script can tell "not known" from a real value.
              EXPECT_TRUE (o["seconds"].isVoid());
              EXPECT_TRUE (o["format"].isVoid());
              EXPECT_EQ (static_cast<juce::int64> (o["bytes"]), static_cast<juce::int64> (cbr.size() - 100));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto r = runAlone ({ "gong-info", "--json", c.file });
        EXPECT_EQ (r.exitStatus, c.exitStatus) << r.err;
        // Exactly one line feed means one object on one line, which a script can read line by
        // line. It is asserted because the parsing below rests on it.
        ASSERT_EQ (std::count (r.out.begin(), r.out.end(), '\n'), 1) << r.out;

        juce::var object;
        ASSERT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (r.out.c_str()), object).wasOk()) << r.out;
        ASSERT_TRUE (object.isObject()) << r.out;
        c.check (object);
    }
}

TEST_F (VX40Ctl, WrongUsageExitsWithTwoBeforeTheDeviceHearsAnything)
{
    // The bench offers one port that would be chosen without asking. A command that got past the
    // usage check would thus find a device and show up in its command log.
    Bench bench;

    struct Case { std::vector<std::string> arguments; std::string firstLine; };

    // The commands that are wrong only in their options include ones that would write. A repeated
    // option is reported under its long name, even when it was first given as -o, and an option
    // with an empty value counts as one without a value.
    const Case cases[] = {
        { {},                                           "vx40ctl: no command given" },
        { { "frobnicate" },                             "vx40ctl: unknown command 'frobnicate'" },
        { { "read-list", "--bogus" },                   "vx40ctl: unknown option '--bogus'" },
        { { "read-list", "stray" },                     "vx40ctl: unexpected argument 'stray'" },
        { { "write-list" },                             "vx40ctl: write-list needs a file (or - for standard input)" },
        { { "write-gong", "--second" },                 "vx40ctl: write-gong needs a file" },
        { { "gong-info", "--json" },                    "vx40ctl: gong-info needs a file" },
        { { "gong-info", "--port", "x", "g.mp3" },      "vx40ctl: --port does not go with gong-info" },
        { { "save-gong", "a.mp3", "b.mp3" },            "vx40ctl: unexpected argument 'b.mp3'" },
        { { "write-gong", "--file", "x.txt", "g.mp3" }, "vx40ctl: --file does not go with write-gong" },
        { { "read-list", "--second" },                  "vx40ctl: --second does not go with read-list" },
        { { "ports", "--port", "x" },                   "vx40ctl: --port does not go with ports" },
        { { "read-list", "--version" },                 "vx40ctl: --version does not go with read-list" },
        { { "read-list", "--port" },                    "vx40ctl: --port needs a value" },
        { { "read-list", "--port=" },                   "vx40ctl: --port needs a value" },
        { { "save-gong", "--second=yes", "g.mp3" },     "vx40ctl: --second takes no value" },
        { { "read-list", "-o", "a", "--output", "b" },  "vx40ctl: --output given twice" },
        // the device file name is checked as the window checks it
        { { "read-list", "--file", "a,b" },             jobs::invalidDeviceFileNameStatus },
        { { "write-list", "--file=", "-" },             "vx40ctl: --file needs a value" },
    };

    for (const auto& c : cases)
    {
        const auto r = bench.run (c.arguments);
        const auto name = ::testing::PrintToString (c.arguments);

        // Status 2 is kept for wrong usage, so a script can tell it from a job that ran and
        // failed, which gives 1.
        EXPECT_EQ (r.exitStatus, 2) << name;
        // Compares the first line only, so more text may follow it. Without a line feed, find
        // returns npos and substr takes the whole text.
        EXPECT_EQ (r.err.substr (0, r.err.find ('\n')), c.firstLine) << name;
        EXPECT_EQ (r.out, "") << name;
    }

    EXPECT_TRUE (bench.device.commands().empty()) << "nothing reached the device";
}

//==============================================================================
TEST_F (VX40Ctl, EveryCommandGivesTheJobsOutcomeAndItsExitStatus)
{
    Bench bench;
    auto& device = bench.device;
    const auto port = device.portName();

    // The stored files all differ, in content and in length (this list has 703 bytes, the other
    // one 300). A command that touches the wrong file or slot cannot pass by chance.
    const auto list = listOf (700);
    const auto otherList = listOf (300, "+43 1 ");
    // Ends without a line end, so a write that added one would be noticed when the device's file
    // is compared.
    const auto newList = std::string ("+41 44 555 01 02\n# weekend\n+41 44 555 01 03");
    const auto gong = binaryTestData (6000, 1);
    const auto gongR = binaryTestData (5000, 2);
    const auto newGong = mp3TestData (7010, 3);
    const std::string notMp3 = "RIFF\x24\x08\x01\x01WAVEfmt a sound, but no MP3";
    // The in-process job saves here and not under saved.mp3, so its file cannot pass for the one
    // vx40ctl has to make.
    const auto elsewhere = device.scratchPath ("in-process.mp3").string();

    // A port that another program holds with the lock terminal programs take.
    PseudoTerminal heldPort;
    // The helper prints "holding" once it has the lock. Waiting for that line matters: a command
    // run earlier might still find the port free. The helper object has to live until the cases
    // are through.
    ChildSetup holding;
    holding.arguments = { "hold-lock", heldPort.slavePath };
    ChildProcess holder (PORT_TOOL_PROGRAM, holding);
    ASSERT_EQ (holder.firstOutputLine(), "holding");

    // Fits the type of Case::check, so it can stand in the table directly as well as be called
    // from other checks. The result it is handed plays no part.
    const auto unchanged = [&] (const ChildResult&)
    {
        EXPECT_EQ (device.file ("phone_numbers.txt"), list);
        EXPECT_EQ (device.file ("gong.mp3"), gong);
        EXPECT_EQ (device.file ("gongR.mp3"), gongR);
    };

    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
        Fault fault;
        int exitStatus;
        // Gives the line expected on standard error. Most cases run the same job in this process
        // to get it, so vx40ctl is held to the job's own wording; the others build the text, where
        // vx40ctl itself makes the message.
        std::function<std::string()> status;   // run first, with the fault on
        std::string out;
        std::function<void (const ChildResult&)> check;
    };

    const Case cases[] = {
        { "read-list to standard output", { "read-list" }, Fault::none, 0,
          [&] { return readPhoneList (port, defaultPhoneListFile).status; }, list, unchanged },

        { "read-list of another file into a relative -o file",
          { "read-list", "--file", "other.txt", "-o", "copy.txt" }, Fault::none, 0,
          [&] { return readPhoneList (port, "other.txt").status; }, "",
          [&] (const ChildResult&) { EXPECT_EQ (fileContents (bench.absolute ("copy.txt")), otherList); } },

        { "read-list the device refuses", { "read-list", "-o", "copy.txt" }, Fault::openError, 1,
          [&] { return readPhoneList (port, defaultPhoneListFile).status; }, "",
          [&] (const ChildResult&) { EXPECT_FALSE (fs::exists (bench.absolute ("copy.txt"))); } },

        // The port's setup fails: only its text, on standard error; nothing on standard output.
        { "read-list from a file that is no serial port", { "read-list", "--port", "list.txt" }, Fault::none, 1,
          [&] { return std::string ("[ERROR]:Error opening serial port: not a serial port"); }, "", unchanged },

        // Another program holds the port: the window's cause, the same exit status.
        { "read-list from a port another program holds", { "read-list", "--port", heldPort.slavePath }, Fault::none, 1,
          [&] { return readPhoneList (heldPort.portName(), defaultPhoneListFile).status; }, "",
          [&] (const ChildResult& r)
          {
              // Repeats the text literally although `status` has checked it already: the
              // in-process job might word it differently one day, and then both sides would change
              // together. This pins the holder's name and process number.
              EXPECT_EQ (r.err, "[ERROR]:Error opening serial port: in use by port_tool (process "
                                + std::to_string (holder.id()) + ")\n");
              unchanged (r);
          } },

        { "read-list into a missing folder", { "read-list", "-o", "missing/copy.txt" }, Fault::none, 1,
          [&] { return "ERROR: couldn't save phone list file: the folder " + bench.absolute ("missing") + " does not exist"; }, "",
          [&] (const ChildResult&) { EXPECT_FALSE (fs::exists (bench.absolute ("missing"))); } },

        { "write-list from a relative file", { "write-list", "list.txt" }, Fault::none, 0,
          [&] { return writePhoneList (port, defaultPhoneListFile, DeviceBytes { newList }).status; }, "",
          [&] (const ChildResult&) { EXPECT_EQ (device.file ("phone_numbers.txt"), newList); } },

        { "write-list to another file", { "write-list", "--file", "other.txt", "list.txt" }, Fault::none, 0,
          [&] { return writePhoneList (port, "other.txt", DeviceBytes { newList }).status; }, "",
          [&] (const ChildResult& r)
          {
              EXPECT_EQ (device.file ("other.txt"), newList);
              unchanged (r);
          } },

        { "write-list the device refuses", { "write-list", "list.txt" }, Fault::openError, 1,
          [&] { return writePhoneList (port, defaultPhoneListFile, DeviceBytes { newList }).status; }, "", unchanged },

        { "write-list from a missing file", { "write-list", "absent.txt" }, Fault::none, 1,
          [&] { return "ERROR: couldn't read phone list file: " + bench.absolute ("absent.txt") + " does not exist"; }, "",
          [&] (const ChildResult& r)
          {
              unchanged (r);
              // The log was cleared just before the child started, so an empty one speaks for this
              // run alone.
              EXPECT_TRUE (device.commands().empty()) << "the port was not even opened";
          } },

        { "write-gong from a relative file", { "write-gong", "new.mp3" }, Fault::none, 0,
          [&] { return writeGongFromFile (port, GongSlot::first, bench.absolute ("new.mp3")).status; }, "",
          [&] (const ChildResult&)
          {
              EXPECT_EQ (device.file ("gong.mp3"), newGong);
              EXPECT_EQ (device.file ("gongR.mp3"), gongR);
          } },

        { "write-gong --second", { "write-gong", "--second", "new.mp3" }, Fault::none, 0,
          [&] { return writeGongFromFile (port, GongSlot::second, bench.absolute ("new.mp3")).status; }, "",
          [&] (const ChildResult&)
          {
              EXPECT_EQ (device.file ("gongR.mp3"), newGong);
              EXPECT_EQ (device.file ("gong.mp3"), gong);
          } },

        { "write-gong the device refuses", { "write-gong", "new.mp3" }, Fault::openError, 1,
          [&] { return writeGongFromFile (port, GongSlot::first, bench.absolute ("new.mp3")).status; }, "", unchanged },

        { "write-gong from a missing file", { "write-gong", "absent.mp3" }, Fault::none, 1,
          [&] { return writeGongFromFile (port, GongSlot::first, bench.absolute ("absent.mp3")).status; }, "",
          [&] (const ChildResult& r)
          {
              unchanged (r);
              // Weaker than an empty log on purpose: other commands may reach the device here, but
              // its file must not be opened, as opening it for writing could cost the gong stored
              // there.
              EXPECT_FALSE (device.receivedAnyStartingWith ("AT+FSOPEN")) << "the device's gong was not opened";
          } },

        { "save-gong to a relative file", { "save-gong", "saved.mp3" }, Fault::none, 0,
          [&] { return saveGong (port, GongSlot::first, elsewhere).status; }, "",
          [&] (const ChildResult&) { EXPECT_EQ (fileContents (bench.absolute ("saved.mp3")), gong); } },

        { "save-gong --second", { "save-gong", "--second", "saved.mp3" }, Fault::none, 0,
          [&] { return saveGong (port, GongSlot::second, elsewhere).status; }, "",
          [&] (const ChildResult&) { EXPECT_EQ (fileContents (bench.absolute ("saved.mp3")), gongR); } },

        { "save-gong the device refuses", { "save-gong", "saved.mp3" }, Fault::openError, 1,
          [&] { return saveGong (port, GongSlot::first, elsewhere).status; }, "",
          [&] (const ChildResult&) { EXPECT_FALSE (fs::exists (bench.absolute ("saved.mp3"))); } },

        { "save-gong into a missing folder", { "save-gong", "missing/saved.mp3" }, Fault::none, 1,
          [&] { return saveGong (port, GongSlot::first, bench.absolute ("missing/saved.mp3")).status; }, "",
          [&] (const ChildResult&)
          {
              EXPECT_FALSE (fs::exists (bench.absolute ("missing")));
              EXPECT_TRUE (device.commands().empty()) << "the folder is checked before the device is read";
          } },

        // What the window asks about, a script must say it means.
        { "write-gong of a file that is no MP3", { "write-gong", "sound.wav" }, Fault::none, 1,
          [&] { return "ERROR: gong file " + bench.absolute ("sound.wav") + " does not look like an MP3 file ("
                       + audio::checkMp3Bytes (notMp3).problem + "); --force writes it anyway"; }, "",
          [&] (const ChildResult& r)
          {
              unchanged (r);
              EXPECT_TRUE (device.commands().empty()) << "nothing reaches the device";
          } },

        { "write-gong --force of a file that is no MP3", { "write-gong", "--force", "sound.wav" }, Fault::none, 0,
          [&] { return writeGongFromFile (port, GongSlot::first, bench.absolute ("sound.wav")).status; }, "",
          [&] (const ChildResult&) { EXPECT_EQ (device.file ("gong.mp3"), notMp3); } },
    };

    // The same start for every case, and again after the in-process job has
    // shown what the outcome must be.
    const auto arrange = [&]
    {
        // Puts back both sides, the device's files and the working folder. Emptying the folder
        // first keeps a copy.txt or saved.mp3 of an earlier case from satisfying a later one, or
        // from failing a case that expects no file.
        device.putFile ("phone_numbers.txt", list);
        device.putFile ("other.txt", otherList);
        device.putFile ("gong.mp3", gong);
        device.putFile ("gongR.mp3", gongR);
        for (const auto& entry : fs::directory_iterator (bench.work))
            fs::remove_all (entry.path());
        writeFileContents (bench.work / "list.txt", newList);
        writeFileContents (bench.work / "new.mp3", newGong);
        writeFileContents (bench.work / "sound.wav", notMp3);
        // fs::remove just returns false when there is nothing to remove, which is the usual case
        // here.
        fs::remove (elsewhere);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        arrange();
        // The in-process job runs under the same fault as the command will, because the fault
        // decides the status.
        device.simulator.setFault (c.fault);
        const auto status = c.status();
        device.simulator.setFault (Fault::none);
        // Needed a second time because the job above has really done its work. After a write, for
        // example, the device already holds the new gong, and a command that wrote nothing would
        // pass.
        arrange();

        device.simulator.setFault (c.fault);
        // Cleared after the in-process job and right before the command, so that checks on the
        // device's commands see only those of vx40ctl.
        device.simulator.clearLog();
        const auto r = bench.run (c.arguments);
        device.simulator.setFault (Fault::none);

        EXPECT_EQ (r.exitStatus, c.exitStatus);
        // Equality, not a search: standard error carries the outcome and one line feed, with no
        // progress or hints when it is not a terminal.
        EXPECT_EQ (r.err, status + "\n");
        EXPECT_EQ (r.out, c.out);
        c.check (r);
        // The simulator works through its input on its own, so it may handle the last close a
        // moment after the child has ended. Hence the wait.
        EXPECT_TRUE (eventually ([&] { return device.simulator.openFileCount() == 0; })) << "no device file left open";
    }
}

TEST_F (VX40Ctl, ReadListPipedIntoWriteListLeavesTheListByteIdentical)
{
    // The part with the NUL is built with an explicit length, sizeof less one for the terminator.
    // Built from the bare literal it would end at "raw" and lose the NUL and what follows.
    Bench bench;

    // Every kind of line end, a comment, UTF-8 and bytes that are not, a NUL,
    // blanks at both ends and no line end at the very end.
    const std::string list = std::string ("  # Zürich office\r\n+41 44 555 01 02\n\n+41 44 555 01 03\r")
                           + std::string ("\xFF\xFE raw\0byte\r\n", sizeof ("\xFF\xFE raw\0byte\r\n") - 1) + "+41 44 555 01 04  ";
    bench.device.putFile ("phone_numbers.txt", list);

    const auto read = bench.run ({ "read-list" });
    ASSERT_EQ (read.exitStatus, 0) << read.err;
    EXPECT_EQ (read.out, list);

    // Something else is put in place of the list, so that the device no longer holds what the
    // write is to bring back.
    bench.device.putFile ("phone_numbers.txt", "something else\n");

    // The captured bytes go straight to the child's standard input, which "-" names as the file,
    // as in a shell pipe.
    const auto write = bench.run ({ "write-list", "-" }, read.out);
    EXPECT_EQ (write.exitStatus, 0) << write.err;
    EXPECT_EQ (write.err, writePhoneList (bench.device.portName(), defaultPhoneListFile, DeviceBytes { list }).status + "\n");
    EXPECT_EQ (bench.device.file ("phone_numbers.txt"), list);
}

//==============================================================================
TEST_F (VX40Ctl, ScriptsMustNameAPortWhenSeveralCouldBeMeant)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;   // link name, display name
    };

    // The two ways to be ambiguous: more than one port of the preferred kind, or none of that kind
    // and more than one other.
    const Case cases[] = {
        { "two AT ports", { { "VX40_AT_PORT", "VX40 AT PORT (virtual)" }, { "SPARE_AT_PORT", "SPARE AT PORT (virtual)" } } },
        { "no AT port, several ports", { { "BENCH_A", "BENCH A (virtual)" }, { "BENCH_B", "BENCH B (virtual)" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Bench bench (0, {});

        // A device behind each name: two links to one terminal are one port.
        std::list<SimulatorOnPseudoTerminal> devices;
        // A std::list, since its elements stay where they are when another is added. The reference
        // from emplace_back goes straight to link().
        for (const auto& [linkName, displayName] : c.links)
            bench.link (linkName, devices.emplace_back());

        // The list itself is valid, so the choice of port is the only thing left to refuse.
        const auto r = bench.run ({ "write-list", "-" }, "+49 30 1\n");

        EXPECT_EQ (r.exitStatus, 2);
        EXPECT_EQ (r.out, "");
        EXPECT_EQ (r.err.rfind ("vx40ctl: ", 0), 0u) << r.err;
        // Each candidate is named as display name, tab, path. Either of the two can be given to
        // --port on the next try.
        for (const auto& [linkName, displayName] : c.links)
            EXPECT_NE (r.err.find (displayName + "\t" + bench.linkPath (linkName) + "\n"), std::string::npos) << r.err;
        for (const auto& device : devices)
            EXPECT_TRUE (device.commands().empty());
    }
}

TEST_F (VX40Ctl, PortIsNamedByDisplayNameOrByPath)
{
    // Two devices with different lists: what comes back tells which one answered.
    Bench bench (0, { "VX40_AT_PORT" });
    // Linked beside the bench's own device, it would be a second "AT PORT" and make the choice
    // ambiguous. With --port given, no choice is left to make.
    SimulatorOnPseudoTerminal spare;
    bench.link ("SPARE_AT_PORT", spare);

    const auto list = listOf (200, "+1 555 ");
    const auto spareList = listOf (300, "+44 20 ");
    bench.device.putFile ("phone_numbers.txt", list);
    spare.putFile ("phone_numbers.txt", spareList);

    const auto spareUnlisted = spare.simulator.linkPath();   // not in the virtual-port folder
    const std::string missing = "/dev/vx40-no-such-port";

    // Taken from one device and expected from both: the outcome of a successful read does not
    // depend on the port or on the length of the list.
    const auto ready = readPhoneList (spare.portName(), defaultPhoneListFile).status + "\n";
    const auto notThere = readPhoneList (std::wstring (missing.begin(), missing.end()), defaultPhoneListFile).status + "\n";

    struct Case { std::vector<std::string> arguments; int exitStatus; std::string out; std::string err; };

    // Covers a display name, a linked path and a path outside the virtual-port folder, which shows
    // that --port is not limited to listed ports. One case puts the option before the command. The
    // port that does not exist gives 1, not 2: the usage is right and the job fails.
    const Case cases[] = {
        { { "read-list", "--port", "SPARE AT PORT (virtual)" },        0, spareList, ready },
        { { "--port=VX40 AT PORT (virtual)", "read-list" },            0, list,      ready },
        { { "read-list", "--port", bench.linkPath ("SPARE_AT_PORT") }, 0, spareList, ready },
        { { "read-list", "--port", bench.linkPath ("VX40_AT_PORT") },  0, list,      ready },
        { { "read-list", "--port", spareUnlisted },                    0, spareList, ready },
        { { "read-list", "--port", missing },                          1, "",        notThere },
    };

    for (const auto& c : cases)
    {
        const auto r = bench.run (c.arguments);
        const auto name = ::testing::PrintToString (c.arguments);

        EXPECT_EQ (r.exitStatus, c.exitStatus) << name;
        EXPECT_EQ (r.out, c.out) << name;
        EXPECT_EQ (r.err, c.err) << name;
    }
}

TEST_F (VX40Ctl, PortsListsWhatTheWindowShowsAndMarksItsPreselection)
{
    Bench bench (0, { "VX40_AT_PORT" });
    SimulatorOnPseudoTerminal spare, other;   // two links to one terminal would be one port
    bench.link ("SPARE_AT_PORT", spare);
    bench.link ("BENCH_A", other);

    const auto r = bench.run ({ "ports" });
    EXPECT_EQ (r.exitStatus, 0);
    EXPECT_EQ (r.err, "");

    // The window preselects the last "AT PORT" in display-name order.
    const std::pair<const char*, const char*> expected[] = {
        { "  SPARE AT PORT (virtual)\t", "SPARE_AT_PORT" },
        { "* VX40 AT PORT (virtual)\t",  "VX40_AT_PORT" },
        { "  BENCH A (virtual)\t",       "BENCH_A" },
    };

    // Looks for each line by itself, so the order of the lines is left open. Each is the mark, the
    // display name, a tab and the path of the link.
    for (const auto& [start, link] : expected)
        EXPECT_NE (r.out.find (start + bench.linkPath (link) + "\n"), std::string::npos) << start << "in\n" << r.out;

    std::istringstream lines (r.out);
    int marked = 0;
    // Holds for whichever lines appear: two characters for the mark, then exactly one tab, so a
    // script can drop the mark and split the rest in two.
    for (std::string line; std::getline (lines, line);)
    {
        EXPECT_TRUE (line.rfind ("* ", 0) == 0 || line.rfind ("  ", 0) == 0) << line;
        EXPECT_EQ (std::count (line.begin(), line.end(), '\t'), 1) << line;
        marked += line.rfind ("* ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ (marked, 1);
}

//==============================================================================
TEST_F (VX40Ctl, OnATerminalLongerTransfersShowProgressThenWhatMoved)
{
    // Paced like a real line so that the transfers take measurable time: 8192 bytes need about 0.7
    // s.
    Bench bench (lineRate);
    writeFileContents (bench.work / "new.mp3", mp3TestData (8192, 7));

    struct Case
    {
        std::vector<std::string> arguments;
        std::function<void()> arrange;
        std::function<JobResult()> job;   // in process, for the status the terminal must show
        const char* summary;   // a pattern for the line of what moved; null: no bar at all
    };

    const auto port = bench.device.portName();

    // KB means 1024 bytes here: 8192 gives 8.0, 9000 gives 8.8, and listOf (20000), really 20015
    // bytes, gives 19.5. Times and speeds vary from run to run, so only their form is checked. The
    // list of 1007 bytes is the one that must show no bar.
    const Case cases[] = {
        { { "write-gong", "new.mp3" }, [] {},
          [&] { return writeGongFromFile (port, GongSlot::first, bench.absolute ("new.mp3")); },
          R"(8\.0 KB written to gong\.mp3 in \d+\.\d s \(\d+\.\d KB/s\))" },
        { { "save-gong", "saved.mp3" }, [&] { bench.device.putFile ("gong.mp3", binaryTestData (9000)); },
          [&] { return saveGong (port, GongSlot::first, bench.device.scratchPath ("in-process.mp3").string()); },
          R"(8\.8 KB read from gong\.mp3 in \d+\.\d s \(\d+\.\d KB/s\))" },
        { { "read-list", "-o", "big.txt" }, [&] { bench.device.putFile ("phone_numbers.txt", listOf (20000)); },
          [&] { return readPhoneList (port, defaultPhoneListFile); },
          R"(19\.\d KB read from phone_numbers\.txt in \d+\.\d s \(\d+\.\d KB/s\))" },
        { { "read-list", "-o", "small.txt" }, [&] { bench.device.putFile ("phone_numbers.txt", listOf (1000)); },
          [&] { return readPhoneList (port, defaultPhoneListFile); }, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (c.arguments));
        c.arrange();
        // The job runs here first for its status. For the write this leaves the gong on the device
        // already, which does no harm, as this test looks at what the terminal shows and not at
        // the files.
        const auto outcome = c.job().status + "\r\n";   // the terminal turns LF into CR LF

        auto setup = bench.setup (c.arguments);
        // Puts the child's standard error on a terminal. In the other tests it is not one, and
        // they expect no bar.
        setup.errorOnTerminal = true;
        const auto r = runChild (VX40CTL_PROGRAM, setup);

        ASSERT_EQ (r.exitStatus, 0) << r.err;

        if (c.summary == nullptr)
        {
            EXPECT_EQ (r.err, outcome) << "nothing but the outcome for a small list";
            continue;
        }

        // The bar is drawn up to its end and blanked out; the line of what moved
        // follows, the outcome last.
        EXPECT_NE (r.err.find ("] 100%"), std::string::npos) << r.err;
        // The blanks between two carriage returns wipe the bar off its line. The status is escaped
        // because it may hold characters with a meaning in patterns, and the closing $ lets
        // nothing follow the outcome.
        EXPECT_TRUE (std::regex_search (r.err, std::regex (std::string ("\r +\r") + c.summary + "\r\n" + escaped (outcome) + "$")))
            << r.err;
    }
}

TEST_F (VX40Ctl, InterruptStopsTheTransferAndStillClosesTheDeviceFile)
{
    Bench bench (lineRate);
    bench.device.putFile ("gong.mp3", binaryTestData (40000));

    // Set before the job starts, so the in-process run stops by itself and gives the status of a
    // cancelled read without any timing. The monitor keeps only a pointer, so the flag must
    // outlive the job.
    const std::atomic<bool> alreadyCancelled { true };
    JobMonitor cancelled;
    cancelled.cancelRequested = &alreadyCancelled;
    const auto status = saveGong (bench.device.portName(), GongSlot::first,
                                  bench.device.scratchPath ("in-process.mp3").string(), cancelled).status;
    // Both steps belong before the child starts: the cancelled job's own read and close would
    // otherwise still be in the log, or arrive in it late, and pass for the child's.
    ASSERT_TRUE (eventually ([&] { return bench.device.simulator.openFileCount() == 0; }));
    bench.device.simulator.clearLog();

    ChildProcess child (VX40CTL_PROGRAM, bench.setup ({ "save-gong", "saved.mp3" }));
    // The first read command shows that the transfer has begun. At the paced rate the 40000 bytes
    // take about 3.5 s, so the signal lands in the middle of it.
    ASSERT_TRUE (eventually ([&] { return bench.device.receivedAnyStartingWith ("AT+FSREAD="); }));
    ::kill (child.id(), SIGINT);
    const auto r = child.wait();

    EXPECT_EQ (r.exitStatus, 1);
    // The first line is said on the signal, the second is the job's outcome, the same as for a job
    // cancelled in this process.
    EXPECT_EQ (r.err, "Stopping: closing gong.mp3 on the device\n" + status + "\n");
    EXPECT_FALSE (fs::exists (bench.work / "saved.mp3")) << "nothing is saved from a stopped read";
    EXPECT_TRUE (eventually ([&] { return bench.device.receivedAnyStartingWith ("AT+FSCLOSE="); }));
    EXPECT_TRUE (eventually ([&] { return bench.device.simulator.openFileCount() == 0; }));
}

TEST_F (VX40Ctl, InterruptOfAWriteSaysAtOnceThatItStopsAndASecondOneEndsTheProgram)
{
    Bench bench (lineRate);
    // At the paced rate this takes about 17 s, far longer than the test waits before it
    // interrupts. It is no MP3, which is why the command below needs --force.
    writeFileContents (bench.work / "gong.bin", binaryTestData (200000));

    struct Case
    {
        const char* name;
        bool second;        // Ctrl+C once more, while the device finishes the file
        // A first Ctrl+C ends as a failed job does, with 1. A second one gives the shell's
        // convention for a program ended by a signal, 128 plus its number: 130 for SIGINT, which
        // is 2.
        int exitStatus;
        const char* err;
    };

    const Case cases[] = {
        { "once", false, 1,
          "Stopping: the device takes up to 3 s to finish the file\n"
          "Cancelled: gong file incomplete on the device\n" },
        { "twice", true, 128 + SIGINT,
          "Stopping: the device takes up to 3 s to finish the file\n"
          "vx40ctl: stopped at once: gong.mp3 on the device may stay open until the device times it out, "
          "and stays incomplete until it is written again whole\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The device and its log are shared by the cases. A file still open from the one before
        // could disturb this one, so its close is waited for, with a generous limit.
        ASSERT_TRUE (eventually ([&] { return bench.device.simulator.openFileCount() == 0; }, std::chrono::seconds (10)));
        bench.device.simulator.clearLog();

        ChildProcess child (VX40CTL_PROGRAM, bench.setup ({ "write-gong", "--force", "gong.bin" }));
        ASSERT_TRUE (eventually ([&] { return bench.device.receivedAnyStartingWith ("AT+FSWRITE="); }));
        // 300 ms are some 3400 bytes of the 200000 at the paced rate, so the write is under way
        // and far from done.
        std::this_thread::sleep_for (std::chrono::milliseconds (300));   // data on its way

        ::kill (child.id(), SIGINT);

        // Said by the first Ctrl+C itself, not once the job has got round to it.
        ASSERT_TRUE (eventually ([&] { return child.errorSoFar().find ("Stopping:") != std::string::npos; },
                                 std::chrono::milliseconds (500)));

        // Sent only after the first signal has had its visible effect. Two sent back to back could
        // merge into one, since a signal of this kind is not queued while another is pending.
        if (c.second)
            ::kill (child.id(), SIGINT);

        const auto r = child.wait();
        EXPECT_EQ (r.exitStatus, c.exitStatus);
        EXPECT_EQ (r.err, c.err);

        if (! c.second)
        {
            // Asked without waiting: the child has ended by now, and the close must have come
            // before that. After a second Ctrl+C nothing is promised about it, so that case is
            // left out.
            EXPECT_TRUE (bench.device.receivedAnyStartingWith ("AT+FSCLOSE=")) << "the device file was closed before the end";
        }
    }
}

TEST_F (VX40Ctl, AReaderThatHasGoneAwayFailsTheWriteInsteadOfEndingTheProgramBySignal)
{
    // Standard output is a pipe whose reading end is closed already, as when
    // `vx40ctl ... | head -c 10` has read its fill: every write fails at once.
    int ends[2];
    // The reading end is closed before the child is started. Were it still open, the child would
    // inherit it, the pipe would have a reader, and the write would succeed.
    ASSERT_EQ (::pipe (ends), 0);
    ::close (ends[0]);

    // Spawned directly and not through runChild, so that the test decides what standard output is:
    // the pipe's writing end takes its place in the child.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init (&actions);
    ::posix_spawn_file_actions_adddup2 (&actions, ends[1], STDOUT_FILENO);

    // --help prints to standard output and needs no device. The strings are not const because
    // posix_spawn wants pointers to writable characters.
    std::string program = VX40CTL_PROGRAM, help = "--help";
    char* arguments[] = { program.data(), help.data(), nullptr };
    pid_t child = -1;
    const auto spawned = ::posix_spawn (&child, program.c_str(), &actions, nullptr, arguments, environ);
    ::posix_spawn_file_actions_destroy (&actions);
    ::close (ends[1]);
    ASSERT_EQ (spawned, 0);

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    // By default a write to a pipe without a reader raises SIGPIPE and ends the process. A normal
    // exit shows that the program met the failed write itself, and the status 1 below tells a
    // script that output was lost.
    EXPECT_FALSE (WIFSIGNALED (status)) << "signal " << WTERMSIG (status);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 1);
}

} // namespace vx40::test
