#include "Help.h"

#include "History.h"

#include <jobs/DeviceJobs.h>

namespace vx40::cli
{

namespace
{
    /** Where the job log is, as the first lines of a paragraph. */
    std::string logPlace()
    {
       #ifdef _WIN32
        return "The log is %LOCALAPPDATA%\\vx40-configurator\\jobs.log, one JSON object a\n"
               "line, for scripts; past 10 MB it moves to jobs.log.1.\n";
       #else
        return "The log is $XDG_STATE_HOME/vx40-configurator/jobs.log (without\n"
               "XDG_STATE_HOME: ~/.local/state/vx40-configurator/jobs.log), one JSON object\n"
               "a line, for scripts; past 10 MB it moves to jobs.log.1.\n";
       #endif
    }

    const char* const portOption =
        "  --port NAME|PATH  the device's port: a display name as 'vx40ctl ports' lists\n"
        "                    it, the port's device path (also one the list does not\n"
        "                    show, such as a /dev/serial/by-id/ link), or the name\n"
        "                    vx40ctl's lines give it (ttyUSB2). Without it, the\n"
        "                    one port whose name holds \"AT PORT\" is taken, else the\n"
        "                    only port there is; when that is not exactly one port,\n"
        "                    vx40ctl names the candidates and exits with status 2.\n"
        "                    Given more than once: every device named, all at once.\n"
        "  --all             every port whose name holds \"AT PORT\", all at once\n"
        "  --json            print one JSON object per device on standard output, one a\n"
        "                    line (JSON Lines), also for a run refused before any\n"
        "                    device was asked\n";

    const char* const outcome =
        "The outcome goes to standard error as the configurator's status line shows\n"
        "it (e.g. \"File written\", \"ERROR: couldn't open file\"); with several\n"
        "devices one line each as it ends, e.g.\n"
        "  ttyUSB2 [serial ABC123]: Gong file written (9.3 s)\n"
        "and last a summary, e.g. \"2 of 3 succeeded; failed: ttyUSB4\".\n"
        "Exit status: 0 done (on every device), 1 the device or a local file failed\n"
        "(on any device; the others are still done), or Ctrl+C stopped the transfer,\n"
        "2 wrong usage (also: no single port to take, an invalid --file name, --all\n"
        "without an \"AT PORT\"). Every job is recorded in the job log (vx40ctl history).\n";

    /** Where read-list's -o and save-gong's FILE put what was read. */
    std::string destinationRule (const char* place, const char* deviceFile)
    {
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

    std::string listFileOption()
    {
        return std::string ("  --file NAME       the list's file on the device (default ")
             + jobs::defaultPhoneListFile + ")\n";
    }

    std::string historyHelp()
    {
        return "Usage: vx40ctl history [-n N] [--json]\n"
               "\n"
               "Prints the last N jobs (default " + std::to_string (defaultHistoryCount) + ") of the job log that the configurator's\n"
               "window and vx40ctl both keep, oldest first, one a line: when the job ended\n"
               "(local time), the port's display name, the job, the device file, the seconds\n"
               "it took and its outcome as the status line showed it (\"Gong file written\",\n"
               "\"ERROR: couldn't open file\", ...).\n"
               "\n"
               + logPlace()
               + "\n"
                 "Exit status 0, also when there is no log yet (nothing is printed then).\n"
                 "\n"
                 "Options:\n"
                 "  -n N              how many jobs, 1 or more\n"
                 "  --json            the jobs as the log holds them, one JSON object a line\n";
    }

    std::string overview()
    {
        return std::string (
            "Usage: vx40ctl COMMAND [OPTIONS] [FILE]\n"
            "\n"
            "Configures an Orvek VX40 over its serial port, for scripts: every command\n"
            "opens the port, does its work and closes it again. Writing goes ahead\n"
            "without asking for confirmation.\n"
            "\n"
            "Commands:\n"
            "  ports [--json]                list the serial ports\n"
            "  read-list [-o FILE|FOLDER/|-] read the phone-number list\n"
            "  write-list [--force] FILE|-   write the phone-number list\n"
            "  write-gong [--second] [--force] [--verify] FILE\n"
            "                                write gong.mp3 (--second: gongR.mp3)\n"
            "  save-gong [--second] FILE|FOLDER/|-\n"
            "                                save the device's gong.mp3 (--second: gongR.mp3)\n"
            "  gong-info [--json] FILE       the MP3 check of FILE, its duration and format\n"
            "  history [-n N] [--json]       the last jobs of the job log\n"
            "  identify [--json]             the unit's maker, model, firmware and serial number\n"
            "  unit show [--json] FILE       what the unit bundle FILE (.vx40unit) holds\n"
            "  unit save -o FILE             read a unit's identity and files into a bundle\n"
            "  unit apply [--dry-run] FILE   write a bundle's files to every unit chosen\n"
            "  unit make -o FILE --model M   a bundle from local files (--list, --gong, --second-gong)\n"
            "  unit check [--diff] FILE      which units hold the bundle FILE, which differ\n"
            "  report -o FILE.csv|FILE.html  which unit holds which files, from the job log\n"
            "\n"
            "Options:\n")
            + portOption
            + "  --help            describe vx40ctl, or a command: vx40ctl write-gong --help\n"
              "  --version         print the version\n"
              "\n"
              "Relative FILE paths are taken from the current directory. On a terminal,\n"
              "longer transfers show their progress on standard error, one line per device.\n"
              "\n"
              "Several devices: --port more than once, or --all. Each device runs its job\n"
              "on its own line at the same time; reads write one file per device into the\n"
              "FOLDER (-o, or save-gong's FILE), named after the device's identity and the\n"
              "device file.\n"
              "\n"
            + outcome;
    }
}

std::string helpText (Command command)
{
    switch (command)
    {
        case Command::ports:
            return "Usage: vx40ctl ports [--json]\n"
                   "\n"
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
                   "Exit status 0, also when there is no port (nothing is printed then).\n";

        case Command::readList:
            return "Usage: vx40ctl read-list [--port NAME|PATH]... [--all] [--file NAME] [-o FILE|FOLDER/|-] [--json]\n"
                   "\n"
                   "Reads the phone-number list: its bytes exactly as the device holds them go to\n"
                   "standard output, or with -o (--output) to a file. Its output written back\n"
                   "with write-list leaves the device's list as it was. --json needs -o.\n"
                   "\n"
                   + destinationRule ("-o", jobs::defaultPhoneListFile)
                   + "\n"
                     "Options:\n"
                   + std::string (portOption) + listFileOption()
                   + "  -o, --output FILE|FOLDER/|-  where the list goes (see above)\n"
                     "\n"
                   + outcome;

        case Command::writeList:
            return "Usage: vx40ctl write-list [--port NAME|PATH]... [--all] [--file NAME] [--json] FILE|-\n"
                   "\n"
                   "Writes FILE (- reads standard input) as the phone-number list, its bytes\n"
                   "exactly as given: one number a line, # starts a comment. The device's list\n"
                   "is replaced without asking for confirmation. A list without a number (only\n"
                   "blank and comment lines, or nothing) would remove every number on the\n"
                   "device: it is refused (exit 1) unless --force is given.\n"
                   "\n"
                   "Options:\n"
                   + std::string (portOption) + listFileOption()
                   + "  --force           write the list even when it holds no number\n"
                     "\n"
                   + outcome;

        case Command::writeGong:
            return "Usage: vx40ctl write-gong [--port NAME|PATH]... [--all] [--second] [--force] [--verify] [--json] FILE\n"
                   "\n"
                   "Writes the MP3 file FILE as the device's gong (gong.mp3; with --second the\n"
                   "second gong, gongR.mp3), without asking for confirmation. A FILE that\n"
                   "cannot be read leaves the device's gong as it is, and so does one that\n"
                   "does not look like an MP3 file (one that fails the check of vx40ctl\n"
                   "gong-info), unless --force is given.\n"
                   "\n"
                   "Options:\n"
                   + std::string (portOption)
                   + "  --second          the second gong, gongR.mp3\n"
                     "  --force           write FILE even when it does not look like an MP3 file\n"
                     "  --verify          read the gong back and compare: \"Gong file written and\n"
                     "                    checked\", or \"ERROR: the device holds a different gong\n"
                     "                    than was written\" (exit 1); takes twice the time\n"
                     "\n"
                   + outcome;

        case Command::saveGong:
            return "Usage: vx40ctl save-gong [--port NAME|PATH]... [--all] [--second] [--json] FILE|FOLDER/|-\n"
                   "\n"
                   "Reads the device's gong.mp3, or with --second its gongR.mp3, and saves it.\n"
                   "Both together back up a unit's sounds. -o (--output) may stand for FILE.\n"
                   "\n"
                   + destinationRule ("FILE", "gong.mp3")
                   + "\n"
                     "Options:\n"
                   + std::string (portOption)
                   + "  --second          the second gong, gongR.mp3\n"
                     "  -o, --output FILE|FOLDER/|-  where the gong goes, instead of FILE\n"
                     "\n"
                   + outcome;

        case Command::gongInfo:
            return "Usage: vx40ctl gong-info [--json] FILE\n"
                   "\n"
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
                   "Exit status: 0 it decodes, 1 it does not or cannot be read, 2 wrong usage.\n";

        case Command::history:
            return historyHelp();

        case Command::identify:
            return "Usage: vx40ctl identify [--port NAME|PATH]... [--all] [--json]\n"
                   "\n"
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
                   "serialNumber (null when unknown).\n"
                   "\n"
                   "Options:\n"
                   + std::string (portOption)
                   + "\n"
                   + outcome;

        case Command::unitShow:
            return "Usage: vx40ctl unit show [--json] FILE\n"
                   "\n"
                   "Checks the unit bundle FILE (.vx40unit: a ZIP with manifest.json and the\n"
                   "unit's phone list and gongs) as it is checked before it goes to a unit, and\n"
                   "prints what it holds: the bundle's format, when and by which version it was\n"
                   "made, the model it is for and whether it was made from a unit (then the\n"
                   "reference unit's identity) or from files, each file with its size and SHA-256,\n"
                   "the gongs' durations and formats and the list's line count. With --json,\n"
                   "one JSON object instead.\n"
                   "A bundle that fails the check: \"ERROR: ...\" naming the problem, exit 1.\n"
                   "Exit status: 0 it passes, 1 it does not or cannot be read, 2 wrong usage.\n";

        case Command::unitSave:
            return "Usage: vx40ctl unit save -o FILE.vx40unit --port NAME|PATH [--json]\n"
                   "\n"
                   "Reads the unit on the port (the reference unit): who it is (AT+GMI, AT+GMM,\n"
                   "AT+GMR, AT+GSN), its phone list, gong.mp3 and gongR.mp3, and writes them\n"
                   "into the bundle FILE (replaced whole when it is there). A gong the unit\n"
                   "lacks, or holds empty, is named absent: applying the bundle leaves that\n"
                   "gong of a unit as it is.\n"
                   "\n"
                   "Options:\n"
                   + std::string (portOption)
                   + "  -o, --output FILE  where the bundle goes\n"
                     "\n"
                   + outcome;

        case Command::unitApply:
            return "Usage: vx40ctl unit apply FILE [--port NAME|PATH]... [--all] [--no-verify]\n"
                   "                        [--any-model] [--force] [--dry-run] [--only-changed] [--retry N]\n"
                   "                        [--json]\n"
                   "\n"
                   "Checks the bundle FILE whole before any port is opened (a refused bundle:\n"
                   "\"ERROR: ...\" naming the problem, exit 1), then on every unit at once: asks\n"
                   "the unit who it is, leaves it untouched when its model is not the one the\n"
                   "bundle is for, and writes every file of the bundle in turn, each read\n"
                   "back and compared. A file the bundle does not hold is left on the unit as\n"
                   "it is. The first file that fails ends that unit's run: it is named, and\n"
                   "the files after it are not reached.\n"
                   "\n"
                   "Options:\n"
                   + std::string (portOption)
                   + "  --no-verify       do not read the files back (about half the time)\n"
                     "  --any-model       apply also to a unit of another model, or none\n"
                     "  --force           write gongs that fail the MP3 check\n"
                     "  --dry-run         identify the units and say what would be written; write nothing\n"
                     "  --only-changed    read each file first and leave the ones a unit holds\n"
                     "                    already (unchanged); a file the unit lacks is written at once\n"
                     "  --retry N         try a unit that failed again, up to N times, from the file\n"
                     "                    that failed, when the cause may pass (the line cut, the port\n"
                     "                    gone, not found or busy, no connection, no answer); pauses\n"
                     "                    of 2 s, 5 s, 10 s, then 15 s before the tries\n"
                     "\n"
                     "With --json, each unit's object also has \"unit\" (maker, model, firmware,\n"
                     "serialNumber; null when unknown), \"files\" (each device file and its fate:\n"
                     "checked, written, wouldWrite, leftAsIs, notReached, incomplete, differs,\n"
                     "unchanged; with the size and sha256 of what the unit holds where known: the\n"
                     "bundle's for a file written, the unit's where it was read), \"tries\" and\n"
                     "\"bundleSha256\" (the bundle file's SHA-256).\n"
                     "\n"
                   + outcome;

        case Command::unitMake:
            return "Usage: vx40ctl unit make -o FILE.vx40unit --model MODEL [--list FILE]\n"
                   "                       [--gong FILE] [--second-gong FILE] [--force] [--json]\n"
                   "\n"
                   "Makes a unit bundle from local files, without a unit: any of a phone list\n"
                   "(phone_numbers.txt), a gong (gong.mp3) and a second gong (gongR.mp3), for\n"
                   "units of MODEL (unit apply leaves units of another model untouched). The\n"
                   "files get the checks a bundle gets: the list must be text and hold a\n"
                   "number, the gongs must pass the MP3 check. A file not given is named\n"
                   "absent: applying the bundle leaves that file of a unit as it is. Anything\n"
                   "wrong is said before the bundle is made; it appears whole or not at all.\n"
                   "\n"
                   "Options:\n"
                   "  -o, --output FILE   where the bundle goes (replaced whole when it is there)\n"
                   "  --model MODEL       the model the bundle is for, as a unit says it (VX40)\n"
                   "  --list FILE         the phone list\n"
                   "  --gong FILE         gong.mp3\n"
                   "  --second-gong FILE  gongR.mp3\n"
                   "  --force             also a list without a number, gongs that fail the MP3 check\n"
                   "\n"
                   "With --json, one object: \"bundle\", \"outcome\", \"cause\", \"status\".\n"
                   "Exit status: 0 made, 1 refused or not written, 2 wrong usage.\n";

        case Command::unitCheck:
            return "Usage: vx40ctl unit check [--diff] FILE [--port NAME|PATH]... [--all] [--json]\n"
                   "\n"
                   "Checks the bundle FILE whole, then on every unit at once: asks the unit who\n"
                   "it is and reads every file the bundle holds, comparing it byte for byte.\n"
                   "Nothing is written. Each file is the same, differs or is missing on the\n"
                   "unit; a file that cannot be read fails that unit, with its cause.\n"
                   "\n"
                   "Options:\n"
                   + std::string (portOption)
                   + "  --diff            show how each file differs: the list as a unified diff\n"
                     "                    (the unit's lines to the bundle's), a gong as its size\n"
                     "                    and SHA-256 on each side\n"
                     "\n"
                     "With --json, each unit's object also has \"unit\" and \"files\" (each\n"
                     "device file, its fate: same, differs, missing, leftAsIs, notReached; the\n"
                     "unit's size and sha256 where it was read; with --diff the list's unit's\n"
                     "text as \"unitText\").\n"
                     "Exit status: 0 every unit holds the bundle, 1 any differs or failed,\n"
                     "2 wrong usage.\n";

        case Command::report:
            return "Usage: vx40ctl report -o FILE.csv|FILE.html [--bundle FILE] [--since TIME]\n"
                   "                      [--until TIME]\n"
                   "\n"
                   "The fit-out report, from the job log: one row per unit, by the serial\n"
                   "number it gave (a unit that gave none by its port's identity, marked so),\n"
                   "with its latest unit apply or check: when, on which port, each file's fate\n"
                   "and SHA-256, and the outcome; a summary on top, e.g.\n"
                   "  28 of 30 units hold site-a.vx40unit, checked\n"
                   "As CSV for spreadsheets, or as one HTML page that prints on A4 (no script,\n"
                   "nothing fetched), by the ending of -o. The summary goes to standard error.\n"
                   "\n"
                   + logPlace()
                   + "\n"
                     "Options:\n"
                     "  -o, --output FILE  where the report goes (.csv or .html)\n"
                     "  --bundle FILE     only the jobs with this bundle (by its path, or by its\n"
                     "                    SHA-256 when the file is there)\n"
                     "  --since TIME      only the jobs that ended at TIME or later\n"
                     "  --until TIME      only the jobs that ended before TIME (a date alone: by\n"
                     "                    the end of that day)\n"
                     "TIME is ISO 8601: a date (2027-01-03) or a date and a time (2027-01-03T14:30,\n"
                     "seconds and a zone such as Z or +01:00 optional; without a zone local time).\n"
                     "\n"
                     "Exit status: 0 written, 1 it could not be written, 2 wrong usage.\n";

        case Command::none:
            break;
    }

    return overview();
}

} // namespace vx40::cli
