/*
 * Holds the data that drives the command line: a list of options, each with the function that
 * stores its value into Arguments, and a table of commands, each with its operand, the options it
 * takes, its help text and its run function. Rows point into the option list, so an option's
 * address is its identity, both for finding one given twice and for asking whether a command takes
 * it. The table is built at the first lookup and does not change afterwards, which keeps the
 * pointers returned by the find functions valid. The functions at the end give help texts that
 * belong to no single row.
 */
#include "CommandTable.h"

#include "CommandRuns.h"
#include "History.h"

#include <jobs/DeviceJobs.h>

#include <algorithm>
#include <cstdlib>

namespace vx40::cli
{

// The parser builds the prefix "unit " from this word, both to join it with the word after it and
// to list the choices in an error. The rows below spell that prefix out in their names, so a
// change here has to be made there too, or no unit command is found.
const char* const unitCommandWord = "unit";

namespace
{
    //==========================================================================
    // The options, as typed. An option a command does not list in its row is
    // refused with that command ("--all does not go with unit save").
    template <bool Arguments::* flag>
    std::string setFlag (Arguments& a, const std::string&)
    {
        // The member is a template argument, so each flag gets a plain function of its own with
        // the same signature as the other storing functions. The value is ignored: the parser
        // passes an empty one for an option that takes none. An empty string returned means
        // success; anything else is the error message shown to the user.
        a.*flag = true;
        return {};
    }

    template <std::optional<std::string> Arguments::* field>
    std::string setValue (Arguments& a, const std::string& value)
    {
        // Keeps the value as typed. The parser has refused an empty one before this call, so a
        // field set here holds at least one character. Nothing more is tested: "--since yesterday"
        // is stored just like a proper time.
        a.*field = value;
        return {};
    }

    std::string addPort (Arguments& a, const std::string& value)
    {
        // Appends where the other options overwrite, because --port is the only option marked as
        // repeated in the list below. The ports keep the order of the command line, and one named
        // twice stands here twice.
        a.ports.push_back (value);
        return {};
    }

    std::string setHistoryCount (Arguments& a, const std::string& value)
    {
        // The optional is both the result and the verdict: when it comes back empty the value was
        // no usable count, and the message below is returned. The parser then drops the whole
        // Arguments, so the emptied field is seen by nobody.
        a.historyCount = historyCount (value);
        return a.historyCount ? std::string() : "-n needs a number of jobs, 1 or more, not '" + value + "'";
    }

    // A few tries cover a blip; past a hundred (25 minutes of pauses) a unit is not coming back.
    constexpr int maxRetries = 100;

    std::string setRetries (Arguments& a, const std::string& n)
    {
        // Three digits at most keep std::stoi from overflowing, and testing for digits first keeps
        // it from throwing, since the || below stops at a failed test. "7" and "007" both give 7
        // and "100" passes, while "101" fails the limit and "0100", "+5" and "-1" fail this test.
        const auto digits = ! n.empty() && n.size() <= 3 && std::all_of (n.begin(), n.end(), [] (char c) { return c >= '0' && c <= '9'; });

        if (! digits || std::stoi (n) > maxRetries)
            return "--retry needs a number of tries again, 0 to " + std::to_string (maxRetries) + ", not '" + n + "'";

        a.retries = std::stoi (n);
        return {};
    }

    // The parser reads from here whether an option takes a value and whether it may be repeated;
    // the rows only say which commands take it. Rows keep pointers to these elements, so the
    // vector is const and must not be copied for lookups. An option without a long spelling, such
    // as -n, has its short one in the name column, because errors and the function below go by
    // that column.
    const std::vector<OptionSpec> options = {
        // name           short     value  repeated
        { "--help",       "-h",     false, false, "describe vx40ctl or the command",           setFlag<&Arguments::help> },
        { "--version",    nullptr,  false, false, "print the version",                         setFlag<&Arguments::version> },
        { "--port",       nullptr,  true,  true,  "the device's port (again for more devices)", addPort },
        { "--all",        nullptr,  false, false, "every port whose name holds AT PORT",        setFlag<&Arguments::all> },
        { "--file",       nullptr,  true,  false, "the list's file on the device",              setValue<&Arguments::deviceFile> },
        { "--output",     "-o",     true,  false, "where what is read goes",                    setValue<&Arguments::output> },
        { "--second",     nullptr,  false, false, "the second gong, gongR.mp3",                 setFlag<&Arguments::second> },
        { "--force",      nullptr,  false, false, "write even what the checks refuse",          setFlag<&Arguments::force> },
        { "--verify",     nullptr,  false, false, "read the gong back and compare",             setFlag<&Arguments::verify> },
        { "--no-verify",  nullptr,  false, false, "do not read the files back",                 setFlag<&Arguments::noVerify> },
        { "--any-model",  nullptr,  false, false, "apply also to a unit of another model",      setFlag<&Arguments::anyModel> },
        { "--dry-run",    nullptr,  false, false, "say what would be written; write nothing",   setFlag<&Arguments::dryRun> },
        { "--only-changed", nullptr, false, false, "write only the files a unit does not hold", setFlag<&Arguments::onlyChanged> },
        { "--diff",       nullptr,  false, false, "show how each file differs",                 setFlag<&Arguments::diff> },
        { "--list",       nullptr,  true,  false, "the bundle's phone list",                    setValue<&Arguments::listFile> },
        { "--gong",       nullptr,  true,  false, "the bundle's gong.mp3",                      setValue<&Arguments::gongFile> },
        { "--second-gong", nullptr, true,  false, "the bundle's gongR.mp3",                     setValue<&Arguments::secondGongFile> },
        { "--model",      nullptr,  true,  false, "the model the bundle is for",                setValue<&Arguments::model> },
        { "--retry",      nullptr,  true,  false, "try a failed unit again, up to N times",     setRetries },
        { "--bundle",     nullptr,  true,  false, "only the jobs with this bundle",             setValue<&Arguments::bundle> },
        { "--since",      nullptr,  true,  false, "only the jobs that ended at TIME or later",  setValue<&Arguments::since> },
        { "--until",      nullptr,  true,  false, "only the jobs that ended before TIME",       setValue<&Arguments::until> },
        { "--json",       nullptr,  false, false, "JSON objects on standard output",            setFlag<&Arguments::json> },
        { "-n",           nullptr,  true,  false, "how many jobs",                              setHistoryCount },
    };

    // Gives a reference into the list, never a copy, because the rows store its address. Only the
    // name column is searched: "--output" is found, "-o" is not.
    const OptionSpec& option (const char* name)
    {
        for (const auto& o : options)
            if (std::string (name) == o.name)
                return o;

        // The whole table is built at once, so a wrong name ends the program at its first table
        // lookup, whichever command was typed. It cannot hide in a row that is seldom used.
        std::abort();   // a row names an option that is not above: a slip in this file
    }

    //==========================================================================
    // Help texts that several commands share.
    std::string portHelp (bool several)
    {
        // Only the last sentence depends on the flag. "unit save" passes false, as it works on one
        // unit; the rows made by deviceOptions and the general help pass true. The parser does not
        // know of this difference: it accepts --port more than once wherever a row takes it.
        return std::string (
            "  --port NAME|PATH  the device's port: a display name as 'vx40ctl ports' lists\n"
            "                    it, the port's device path (also one the list does not\n"
            "                    show, such as a /dev/serial/by-id/ link), or the name\n"
            "                    vx40ctl's lines give it (ttyUSB2). Without it, the\n"
            "                    one port whose name holds \"AT PORT\" is taken, else the\n"
            "                    only port there is; when that is not exactly one port,\n"
            "                    vx40ctl names the candidates and exits with status 2.\n")
            + (several ? "                    Given more than once: every device named, all at once.\n" : "");
    }

    // Help pieces like this one are joined without anything between them, so each must end in a
    // line break. The explanation starts after 20 characters, which lines it up with the pieces
    // for --port and --json.
    const char* const allHelp =
        "  --all             every port whose name holds \"AT PORT\", all at once\n";

    const char* const jsonDevicesHelp =
        "  --json            print one JSON object per device on standard output, one a\n"
        "                    line (JSON Lines), also for a run refused before any\n"
        "                    device was asked\n";

    /** Where read-list's -o and save-gong's FILE put what was read. */
    std::string destinationRule (const char* place, const char* deviceFile)
    {
        // Shared by read-list, whose destination is the value of -o, and save-gong, whose
        // destination is its operand. The literals that follow one another are joined by the
        // compiler, so the #ifdef only swaps lines in the middle of one text. The device file ends
        // the example name: with "gong.mp3" it reads usb-Orvek_VX40_0042-if02-port0-gong.mp3.
        return std::string ("Where it goes, ") + place + ":\n"
               "  -                 standard output (one device, not with --json)\n"
              #ifdef _WIN32
               "  FOLDER\\           ending in \\ or / (or a folder that exists): into FOLDER,\n"
               "                    made when missing, named after the device's identity\n"
               "                    and the device file, e.g.\n"
              #else
               "  FOLDER/           ending in / (or a folder that exists): into FOLDER, made\n"
               "                    when missing, named after the device's identity and\n"
               "                    the device file, e.g.\n"
              #endif
               "                    usb-Orvek_VX40_0042-if02-port0-" + deviceFile + "\n"
               "  anything else     that file, replaced as a whole after a complete read\n"
               "With several devices it is always a FOLDER, one file per device.\n";
    }

    /** The options of a command on devices: --port, --all, --json as most take them. */
    std::vector<CommandOption> deviceOptions (std::vector<CommandOption> more)
    {
        // The three shared options come first and the command's own after them: write-list ends up
        // with --port, --all, --json, --file, --force. A command that takes only some of the
        // three, as "unit save" does without --all, has to write out its list instead of calling
        // this.
        std::vector<CommandOption> all {
            { &option ("--port"), ValueKind::port, "NAME|PATH", portHelp (true) },
            { &option ("--all"),  ValueKind::none, "",          allHelp },
            { &option ("--json"), ValueKind::none, "",          jsonDevicesHelp },
        };

        // Nothing is checked for duplicates. Were one of the shared options passed in again,
        // findCommandOption would return the first entry, the shared one.
        all.insert (all.end(), more.begin(), more.end());
        return all;
    }

    CommandOption listFileOption()
    {
        // Used by read-list and write-list, so that both describe the same default. The name comes
        // from the jobs code instead of being typed into the text, so the help follows when that
        // constant changes.
        return { &option ("--file"), ValueKind::deviceFile, "NAME",
                 std::string ("  --file NAME       the list's file on the device (default ")
                     + jobs::defaultPhoneListFile + ")\n" };
    }

    CommandOption flag (const char* name, std::string help)
    {
        // For options without a value, hence no kind and no placeholder. This only describes the
        // option: whether the parser expects a value is decided by the option list, and the two
        // have to agree.
        return { &option (name), ValueKind::none, "", std::move (help) };
    }

    /** --json where the command's text says what it prints. */
    CommandOption jsonDescribedAbove()
    {
        // The entry is needed although its help is empty: without it the parser would refuse
        // --json with that command.
        return flag ("--json", {});
    }

    //==========================================================================
    // The rows.
    //
    // A new command is a row here: its name (two words for a command on a unit
    // bundle, "unit NAME"), its operand, the options it takes (each an option of
    // the list above, with its value's kind and its help lines; a new option is
    // a line in that list and a field in Arguments), its help text and its run
    // function (CommandRuns.h). A Command value of its own goes into
    // Arguments.h. The parser, the dispatch, the help, the manual page and the
    // shell completions all take it from here; tests/cli/CommandTableTests.cpp
    // checks that its help lists only the options it takes.
    std::vector<CommandSpec> makeTable()
    {
        using V = ValueKind;
        // Two patterns hold in the rows below and a new one should keep them. Runs::onTargets
        // stands in the rows that take --port, and Runs::alone in those that do not. The bool
        // before it is false where the row's own text states the exit statuses, and true where it
        // does not, as outcomeHelp has them for the usual case.
        std::vector<CommandSpec> rows;

        // With no operand and only --json, the parser refuses "ports x" as an unexpected argument
        // and "ports --port x" as an option that does not go with the command.
        rows.push_back ({
            Command::ports, "ports", V::none, "", { jsonDescribedAbove() },
            "ports [--json]", "list the serial ports",
            "Usage: vx40ctl ports [--json]\n",
            "Lists the serial ports as the configurator's window lists them, one a line:\n"
            "a two-character mark, the display name, a tab, the device path. The mark is\n"
            "\"* \" on the port the window preselects (the last whose name holds\n"
            "\"AT PORT\", else the first) and two blanks on the others; e.g.\n"
            "\n"
            "  * VX40 AT PORT (ttyUSB2)<TAB>/dev/ttyUSB2\n"
            "\n"
            "Display names only: vx40ctl ports | cut -f1 | cut -c3-\n"
            "Device paths only:  vx40ctl ports | cut -f2\n"
            "With --json, one JSON object a port instead: displayName, port, identity,\n"
            "preselected, usbVendorId, usbProductId, serialNumber, interfaceName,\n"
            "interfaceNumber, stablePath.\n"
            "Exit status 0, also when there is no port (nothing is printed then).\n",
            {}, false, Runs::alone, runPorts });

        // The command has no operand, so "read-list numbers.txt" is refused and the destination
        // can only be given with -o. That --json needs -o is not among the parser's checks:
        // Arguments with json set and no output do reach the run function.
        rows.push_back ({
            Command::readList, "read-list", V::none, "",
            deviceOptions ({ listFileOption(),
                             { &option ("--output"), V::anyFile, "FILE|FOLDER/|-",
                               "  -o, --output FILE|FOLDER/|-  where the list goes (see above)\n" } }),
            "read-list [-o FILE|FOLDER/|-]", "read the phone-number list",
            "Usage: vx40ctl read-list [--port NAME|PATH]... [--all] [--file NAME] [-o FILE|FOLDER/|-] [--json]\n",
            "Reads the phone-number list: its bytes exactly as the device holds them go to\n"
            "standard output, or with -o (--output) to a file. Its output written back\n"
            "with write-list leaves the device's list as it was. --json needs -o.\n"
            "\n"
            + destinationRule ("-o", jobs::defaultPhoneListFile),
            {}, true, Runs::onTargets, runReadList });

        // A "-" gets through as the operand because the parser does not take a lone dash for an
        // option. When the operand is missing, the parser's message mentions standard input for
        // this command only.
        rows.push_back ({
            Command::writeList, "write-list", V::listFile, "FILE|-",
            deviceOptions ({ listFileOption(),
                             flag ("--force", "  --force           write the list even when it holds no number\n") }),
            "write-list [--force] FILE|-", "write the phone-number list",
            "Usage: vx40ctl write-list [--port NAME|PATH]... [--all] [--file NAME] [--json] FILE|-\n",
            "Writes FILE (- reads standard input) as the phone-number list, its bytes\n"
            "exactly as given: one number a line, # starts a comment. The device's list\n"
            "is replaced without asking for confirmation. A list without a number (only\n"
            "blank and comment lines, or nothing) would remove every number on the\n"
            "device: it is refused (exit 1) unless --force is given.\n",
            {}, true, Runs::onTargets, runWriteList });

        // The operand is required, and --second only sets a flag: the file to send is still the
        // one operand. The --force here and the one of write-list set the same field, but each row
        // describes what it means for its own command.
        rows.push_back ({
            Command::writeGong, "write-gong", V::gongFile, "FILE",
            deviceOptions ({ flag ("--second", "  --second          the second gong, gongR.mp3\n"),
                             flag ("--force",  "  --force           write FILE even when it does not look like an MP3 file\n"),
                             flag ("--verify", "  --verify          read the gong back and compare: \"Gong file written and\n"
                                               "                    checked\", or \"ERROR: the device holds a different gong\n"
                                               "                    than was written\" (exit 1); takes twice the time\n") }),
            "write-gong [--second] [--force] [--verify] FILE", "write gong.mp3 (--second: gongR.mp3)",
            "Usage: vx40ctl write-gong [--port NAME|PATH]... [--all] [--second] [--force] [--verify] [--json] FILE\n",
            "Writes the MP3 file FILE as the device's gong (gong.mp3; with --second the\n"
            "second gong, gongR.mp3), without asking for confirmation. A FILE that\n"
            "cannot be read leaves the device's gong as it is, and so does one that\n"
            "does not look like an MP3 file (one that fails the check of vx40ctl\n"
            "gong-info), unless --force is given.\n",
            {}, true, Runs::onTargets, runWriteGong });

        // The destination may be the operand or the value of -o, but not both. The table cannot
        // express that, so the parser has a special case for Command::saveGong, which returns
        // before the test for a missing operand. After "save-gong -o backup/" the output field is
        // set and the file field is empty; after "save-gong a.mp3" it is the other way round.
        rows.push_back ({
            Command::saveGong, "save-gong", V::gongFile, "FILE|FOLDER/|-",
            deviceOptions ({ flag ("--second", "  --second          the second gong, gongR.mp3\n"),
                             { &option ("--output"), V::gongFile, "FILE|FOLDER/|-",
                               "  -o, --output FILE|FOLDER/|-  where the gong goes, instead of FILE\n" } }),
            "save-gong [--second] FILE|FOLDER/|-", "save the device's gong.mp3 (--second: gongR.mp3)",
            "Usage: vx40ctl save-gong [--port NAME|PATH]... [--all] [--second] [--json] FILE|FOLDER/|-\n",
            "Reads the device's gong.mp3, or with --second its gongR.mp3, and saves it.\n"
            "Both together back up a unit's sounds. -o (--output) may stand for FILE.\n"
            "\n"
            + destinationRule ("FILE", "gong.mp3"),
            {}, true, Runs::onTargets, runSaveGong });

        // Works on a local file alone, so it takes no device option: "gong-info --port X a.mp3" is
        // a usage error. The names of the JSON fields are part of what scripts rely on, so this
        // text has to change together with the output.
        rows.push_back ({
            Command::gongInfo, "gong-info", V::gongFile, "FILE", { jsonDescribedAbove() },
            "gong-info [--json] FILE", "the MP3 check of FILE, its duration and format",
            "Usage: vx40ctl gong-info [--json] FILE\n",
            "Decodes the MP3 file FILE as a gong is checked before it is written, and\n"
            "prints what it found on standard output, e.g.\n"
            "\n"
            "  decodes:  yes\n"
            "  duration: 12.4 s\n"
            "  format:   MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, stereo\n"
            "  bytes:    199424\n"
            "\n"
            "FILE decodes when its MPEG audio frames follow each other from its start\n"
            "(after an ID3v2 tag) to its end (before APE and ID3v1 tags), the last one\n"
            "whole, and decode without an error into at least 0.1 s of sound. The\n"
            "duration is that of the sound decoded (the encoder's delay and padding left\n"
            "out); a variable bit rate shows as its average. A file that does not decode\n"
            "shows why, e.g. \"decodes:  no (cut off in its last frame, after 2.4 s)\".\n"
            "With --json, one JSON object instead: file, decodes, problem, description,\n"
            "format, bitrateKbps, variableBitRate, sampleRate, channels, seconds, bytes\n"
            "(the format's fields and seconds are null for a file that does not decode).\n"
            "Exit status: 0 it decodes, 1 it does not or cannot be read, 2 wrong usage.\n",
            {}, false, Runs::alone, runGongInfo });

        // The default in the text is made from the constant, so the number shown cannot fall
        // behind it. The place of the log comes from jobLogPlace, which the report row uses too.
        // An invalid count is refused while parsing, by setHistoryCount, before the log is looked
        // at.
        rows.push_back ({
            Command::history, "history", V::none, "",
            { { &option ("-n"), V::number, "N", "  -n N              how many jobs, 1 or more\n" },
              flag ("--json", "  --json            the jobs as the log holds them, one JSON object a line\n") },
            "history [-n N] [--json]", "the last jobs of the job log",
            "Usage: vx40ctl history [-n N] [--json]\n",
            "Prints the last N jobs (default " + std::to_string (defaultHistoryCount) + ") of the job log that the configurator's\n"
            "window and vx40ctl both keep, oldest first, one a line: when the job ended\n"
            "(local time), the port's display name, the job, the device file, the seconds\n"
            "it took and its outcome as the status line showed it (\"Gong file written\",\n"
            "\"ERROR: couldn't open file\", ...).\n"
            "\n"
            + jobLogPlace()
            + "\n"
              "Exit status 0, also when there is no log yet (nothing is printed then).\n",
            {}, false, Runs::alone, runHistory });

        // The empty list leaves just --port, --all and --json. A further option for this command
        // goes between these braces.
        rows.push_back ({
            Command::identify, "identify", V::none, "", deviceOptions ({}),
            "identify [--json]", "the unit's maker, model, firmware and serial number",
            "Usage: vx40ctl identify [--port NAME|PATH]... [--all] [--json]\n",
            "Asks the unit who it is (AT+GMI, AT+GMM, AT+GMR, AT+GSN) and prints one\n"
            "line each on standard output, \"unknown\" for what it does not tell:\n"
            "\n"
            "  maker: Orvek\n"
            "  model: VX40\n"
            "  firmware: 2.1.7\n"
            "  serialNumber: A0001234\n"
            "\n"
            "With several devices, each device's lines follow a \"port: NAME\" line.\n"
            "With --json, each device's object also has maker, model, firmware and\n"
            "serialNumber (null when unknown).\n",
            {}, true, Runs::onTargets, runIdentify });

        // The name has two words with one space between them, exactly as the parser joins them for
        // its lookup. A row named this way also appears by itself in the choices listed by the
        // error for a bare "unit".
        rows.push_back ({
            Command::unitShow, "unit show", V::bundleFile, "FILE", { jsonDescribedAbove() },
            "unit show [--json] FILE", "what the unit bundle FILE (.vx40unit) holds",
            "Usage: vx40ctl unit show [--json] FILE\n",
            "Checks the unit bundle FILE (.vx40unit: a ZIP with manifest.json and the\n"
            "unit's phone list and gongs) as it is checked before it goes to a unit, and\n"
            "prints what it holds: the bundle's format, when and by which version it was\n"
            "made, the model it is for and whether it was made from a unit (then the\n"
            "reference unit's identity) or from files, each file with its size and SHA-256,\n"
            "the gongs' durations and formats and the list's line count. With --json,\n"
            "one JSON object instead.\n"
            "A bundle that fails the check: \"ERROR: ...\" naming the problem, exit 1.\n"
            "Exit status: 0 it passes, 1 it does not or cannot be read, 2 wrong usage.\n",
            {}, false, Runs::alone, runUnitShow });

        // One unit only: --port once, and no --all.
        rows.push_back ({
            Command::unitSave, "unit save", V::none, "",
            { { &option ("--port"), V::port, "NAME|PATH", portHelp (false) },
              { &option ("--json"), V::none, "", jsonDevicesHelp },
              { &option ("--output"), V::bundleFile, "FILE", "  -o, --output FILE  where the bundle goes\n" } },
            "unit save -o FILE", "read a unit's identity and files into a bundle",
            "Usage: vx40ctl unit save -o FILE.vx40unit --port NAME|PATH [--json]\n",
            "Reads the unit on the port (the reference unit): who it is (AT+GMI, AT+GMM,\n"
            "AT+GMR, AT+GSN), its phone list, gong.mp3 and gongR.mp3, and writes them\n"
            "into the bundle FILE (replaced whole when it is there). A gong the unit\n"
            "lacks, or holds empty, is named absent: applying the bundle leaves that\n"
            "gong of a unit as it is.\n",
            {}, true, Runs::onTargets, runUnitSave });

        // The value of --retry is limited to 0 to 100 by setRetries, while this text only says N.
        // By the pauses it names, --retry 5 can wait 2 + 5 + 10 + 15 + 15 = 47 s in all for one
        // unit. The paragraph on --json is a separate string after the main text, so it has to
        // begin and end as whole lines.
        rows.push_back ({
            Command::unitApply, "unit apply", V::bundleFile, "FILE",
            deviceOptions ({ flag ("--no-verify", "  --no-verify       do not read the files back (about half the time)\n"),
                             flag ("--any-model", "  --any-model       apply also to a unit of another model, or none\n"),
                             flag ("--force",     "  --force           write gongs that fail the MP3 check\n"),
                             flag ("--dry-run",   "  --dry-run         identify the units and say what would be written; write nothing\n"),
                             flag ("--only-changed", "  --only-changed    read each file first and leave the ones a unit holds\n"
                                                     "                    already (unchanged); a file the unit lacks is written at once\n"),
                             { &option ("--retry"), V::number, "N",
                               "  --retry N         try a unit that failed again, up to N times, from the file\n"
                               "                    that failed, when the cause may pass (the line cut, the port\n"
                               "                    gone, not found or busy, no connection, no answer); pauses\n"
                               "                    of 2 s, 5 s, 10 s, then 15 s before the tries\n" } }),
            "unit apply [--dry-run] FILE", "write a bundle's files to every unit chosen",
            "Usage: vx40ctl unit apply FILE [--port NAME|PATH]... [--all] [--no-verify]\n"
            "                        [--any-model] [--force] [--dry-run] [--only-changed] [--retry N]\n"
            "                        [--json]\n",
            "Checks the bundle FILE whole before any port is opened (a refused bundle:\n"
            "\"ERROR: ...\" naming the problem, exit 1), then on every unit at once: asks\n"
            "the unit who it is, leaves it untouched when its model is not the one the\n"
            "bundle is for, and writes every file of the bundle in turn, each read\n"
            "back and compared. A file the bundle does not hold is left on the unit as\n"
            "it is. The first file that fails ends that unit's run: it is named, and\n"
            "the files after it are not reached.\n",
            "With --json, each unit's object also has \"unit\" (maker, model, firmware,\n"
            "serialNumber; null when unknown), \"files\" (each device file and its fate:\n"
            "checked, written, wouldWrite, leftAsIs, notReached, incomplete, differs,\n"
            "unchanged; with the size and sha256 of what the unit holds where known: the\n"
            "bundle's for a file written, the unit's where it was read), \"tries\" and\n"
            "\"bundleSha256\" (the bundle file's SHA-256).\n",
            true, Runs::onTargets, runUnitApply });

        // A command has one operand at most, so the three files and the model come in as options,
        // each with a field of its own in Arguments. The parser demands none of them, nor -o, for
        // this command: its check for a missing -o is for "unit save" alone. The run function
        // therefore has to expect each of these fields to be empty.
        rows.push_back ({
            Command::unitMake, "unit make", V::none, "",
            { { &option ("--output"), V::bundleFile, "FILE",  "  -o, --output FILE   where the bundle goes (replaced whole when it is there)\n" },
              { &option ("--model"), V::word, "MODEL",         "  --model MODEL       the model the bundle is for, as a unit says it (VX40)\n" },
              { &option ("--list"), V::listFile, "FILE",       "  --list FILE         the phone list\n" },
              { &option ("--gong"), V::gongFile, "FILE",       "  --gong FILE         gong.mp3\n" },
              { &option ("--second-gong"), V::gongFile, "FILE", "  --second-gong FILE  gongR.mp3\n" },
              flag ("--force", "  --force             also a list without a number, gongs that fail the MP3 check\n"),
              jsonDescribedAbove() },
            "unit make -o FILE --model M", "a bundle from local files (--list, --gong, --second-gong)",
            "Usage: vx40ctl unit make -o FILE.vx40unit --model MODEL [--list FILE]\n"
            "                       [--gong FILE] [--second-gong FILE] [--force] [--json]\n",
            "Makes a unit bundle from local files, without a unit: any of a phone list\n"
            "(phone_numbers.txt), a gong (gong.mp3) and a second gong (gongR.mp3), for\n"
            "units of MODEL (unit apply leaves units of another model untouched). The\n"
            "files get the checks a bundle gets: the list must be text and hold a\n"
            "number, the gongs must pass the MP3 check. A file not given is named\n"
            "absent: applying the bundle leaves that file of a unit as it is. Anything\n"
            "wrong is said before the bundle is made; it appears whole or not at all.\n",
            "With --json, one object: \"bundle\", \"outcome\", \"cause\", \"status\".\n"
            "Exit status: 0 made, 1 refused or not written, 2 wrong usage.\n",
            false, Runs::alone, runUnitMake });

        // Runs on targets like "unit apply", yet states its own exit statuses, because 1 also
        // covers a unit that was read without trouble but differs from the bundle. That is why the
        // bool is false here although the row takes --port.
        rows.push_back ({
            Command::unitCheck, "unit check", V::bundleFile, "FILE",
            deviceOptions ({ flag ("--diff", "  --diff            show how each file differs: the list as a unified diff\n"
                                             "                    (the unit's lines to the bundle's), a gong as its size\n"
                                             "                    and SHA-256 on each side\n") }),
            "unit check [--diff] FILE", "which units hold the bundle FILE, which differ",
            "Usage: vx40ctl unit check [--diff] FILE [--port NAME|PATH]... [--all] [--json]\n",
            "Checks the bundle FILE whole, then on every unit at once: asks the unit who\n"
            "it is and reads every file the bundle holds, comparing it byte for byte.\n"
            "Nothing is written. Each file is the same, differs or is missing on the\n"
            "unit; a file that cannot be read fails that unit, with its cause.\n",
            "With --json, each unit's object also has \"unit\" and \"files\" (each\n"
            "device file, its fate: same, differs, missing, leftAsIs, notReached; the\n"
            "unit's size and sha256 where it was read; with --diff the list's unit's\n"
            "text as \"unitText\").\n"
            "Exit status: 0 every unit holds the bundle, 1 any differs or failed,\n"
            "2 wrong usage.\n",
            false, Runs::onTargets, runUnitCheck });

        // The times and the name of the output file arrive as they were typed: setValue stores
        // them, and neither the form of TIME nor the ending .csv or .html is tested while parsing.
        // A TIME with a blank in it has to be quoted in a shell, which the T between date and time
        // avoids.
        rows.push_back ({
            Command::report, "report", V::none, "",
            { { &option ("--output"), V::anyFile, "FILE", "  -o, --output FILE  where the report goes (.csv or .html)\n" },
              { &option ("--bundle"), V::bundleFile, "FILE", "  --bundle FILE     only the jobs with this bundle (by its path, or by its\n"
                                                             "                    SHA-256 when the file is there)\n" },
              { &option ("--since"), V::word, "TIME", "  --since TIME      only the jobs that ended at TIME or later\n" },
              { &option ("--until"), V::word, "TIME", "  --until TIME      only the jobs that ended before TIME (a date alone: by\n"
                                                      "                    the end of that day)\n" } },
            "report -o FILE.csv|FILE.html", "which unit holds which files, from the job log",
            "Usage: vx40ctl report -o FILE.csv|FILE.html [--bundle FILE] [--since TIME]\n"
            "                      [--until TIME]\n",
            "The fit-out report, from the job log: one row per unit, by the serial\n"
            "number it gave (a unit that gave none by its port's identity, marked so),\n"
            "with its latest unit apply or check: when, on which port, each file's fate\n"
            "and SHA-256, and the outcome; a summary on top, e.g.\n"
            "  28 of 30 units hold site-a.vx40unit, checked\n"
            "As CSV for spreadsheets, or as one HTML page that prints on A4 (no script,\n"
            "nothing fetched), by the ending of -o. The summary goes to standard error.\n"
            "\n"
            + jobLogPlace(),
            "TIME is ISO 8601: a date (2027-01-03) or a date and a time (2027-01-03T14:30,\n"
            "seconds and a zone such as Z or +01:00 optional; without a zone local time).\n"
            "\n"
            "Exit status: 0 written, 1 it could not be written, 2 wrong usage.\n",
            false, Runs::alone, runReport });

        return rows;
    }
}

//==============================================================================
const std::vector<OptionSpec>& allOptions()
{
    // Hands out the list itself. Callers that want to compare an option with those in a row must
    // keep a reference or a pointer into it, since a copied element has another address.
    return options;
}

const OptionSpec* findOption (const std::string& word)
{
    // The whole word must match: "--out" is not taken for --output, and "-n5" is not -n with a
    // value. The parser cuts off "=value" before it asks. The test for nullptr is needed because
    // most options have no short name.
    for (const auto& o : options)
        if (word == o.name || (o.shortName != nullptr && word == o.shortName))
            return &o;

    return nullptr;
}

const std::vector<CommandSpec>& commandTable()
{
    // A local static is built at the first call, once even when threads race for it, and is not
    // touched again; pointers to its rows stay good until the program ends. Building it reads the
    // option list, which must exist by then, as it does for calls made from main on.
    static const auto table = makeTable();
    return table;
}

const CommandSpec* findCommand (Command command)
{
    // Two values have no row and give nullptr: Command::none and Command::unit, the group that is
    // only described. A caller that may hold either has to test the result, as commandName and
    // takesOption do.
    for (const auto& row : commandTable())
        if (row.command == command)
            return &row;

    return nullptr;
}

const CommandSpec* findCommand (const std::string& name)
{
    // Compares with the full name, so "unit" alone and "show" alone find nothing, while "unit
    // show" does. It is found as well when it comes as one quoted argument, since the parser asks
    // for the single word first.
    for (const auto& row : commandTable())
        if (name == row.name)
            return &row;

    return nullptr;
}

const CommandOption* findCommandOption (const CommandSpec& command, const OptionSpec& o)
{
    // Compares addresses, not names. This works because the rows and findOption both point into
    // the one option list; an OptionSpec that is a copy would not be found in any row.
    const auto found = std::find_if (command.options.begin(), command.options.end(),
                                     [&o] (const CommandOption& taken) { return taken.option == &o; });
    // The pointer leads into the command's own options, so it is valid as long as that row is, and
    // from there it gives the kind of value and the help text this command has for the option.
    return found != command.options.end() ? &*found : nullptr;
}

std::string overviewOptionsHelp()
{
    // Built from the same pieces as the rows, so the general help and that of a command cannot
    // disagree about --port, --all and --json. The entry for --version is only here, because the
    // parser accepts it only without a command.
    return portHelp (true) + allHelp + jsonDevicesHelp
         + "  --help            describe vx40ctl, or a command: vx40ctl write-gong --help\n"
           "  --version         print the version\n";
}

std::string outcomeHelp()
{
    // The usual meaning of 0, 1 and 2 for commands on devices. A row whose statuses mean something
    // else, such as "unit check", states them in its own text instead. If a run function returns
    // another status in some case, this text has to follow.
    return "The outcome goes to standard error as the configurator's status line shows\n"
           "it (e.g. \"File written\", \"ERROR: couldn't open file\"); with several\n"
           "devices one line each as it ends, e.g.\n"
           "  ttyUSB2 [serial ABC123]: Gong file written (9.3 s)\n"
           "and last a summary, e.g. \"2 of 3 succeeded; failed: ttyUSB4\".\n"
           "Exit status: 0 done (on every device), 1 the device or a local file failed\n"
           "(on any device; the others are still done), or Ctrl+C stopped the transfer,\n"
           "2 wrong usage (also: no single port to take, an invalid --file name, --all\n"
           "without an \"AT PORT\"). Every job is recorded in the job log (vx40ctl history).\n";
}

std::string overviewDescription()
{
    // Says up front that writing does not ask, since a script has nobody to answer; the rows that
    // write a list or a gong repeat it.
    return "Configures an Orvek VX40 over its serial port, for scripts: every command\n"
           "opens the port, does its work and closes it again. Writing goes ahead\n"
           "without asking for confirmation.\n";
}

std::string overviewNotes()
{
    // The naming of files in a folder is told here in short; the full rule with its example is in
    // destinationRule. Both must be kept in step.
    return "Relative FILE paths are taken from the current directory. On a terminal,\n"
           "longer transfers show their progress on standard error, one line per device.\n"
           "\n"
           "Several devices: --port more than once, or --all. Each device runs its job\n"
           "on its own line at the same time; reads write one file per device into the\n"
           "FOLDER (-o, or save-gong's FILE), named after the device's identity and the\n"
           "device file.\n";
}

std::string jobLogPlace()
{
   #ifdef _WIN32
    // The doubled backslashes print as single ones. The text ends in a line break but does not
    // begin with one, so a row that wants a blank line around it adds that itself, as history
    // does.
    return "The log is %LOCALAPPDATA%\\vx40-configurator\\jobs.log, one JSON object a\n"
           "line, for scripts; past 10 MB it moves to jobs.log.1.\n";
   #else
    // Gives the same facts as the branch above for the other systems: the place, the format and
    // the size at which the log is moved. A change to the limit of 10 MB has to be made in both.
    return "The log is $XDG_STATE_HOME/vx40-configurator/jobs.log (without\n"
           "XDG_STATE_HOME: ~/.local/state/vx40-configurator/jobs.log), one JSON object\n"
           "a line, for scripts; past 10 MB it moves to jobs.log.1.\n";
   #endif
}

} // namespace vx40::cli
