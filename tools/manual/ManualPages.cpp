/*
 * Composes the roff source of three manual pages, each as one string built from top to bottom.
 * Texts from the programs pass through roffLine, roffParagraphs or helpEntries with roffEntries,
 * which escape them; literals written here are roff already and carry their own "\\-" and font
 * marks. A request such as .SH counts only at the start of a line, so every piece has to end with
 * a line break before the next begins. cli and ui both have a commandTable, which is why the using
 * directives stay inside the functions.
 */
#include "ManualPages.h"

#include "Roff.h"

#include <cli/CommandTable.h>
#include <cli/Help.h>
#include <ui/Commands.h>

#include <SimulatorCommandLine.h>

#include <sstream>

namespace vx40::manual
{

namespace
{
    // For version 0.8.0 of vx40ctl this gives .TH VX40CTL 1 "2027-01-03" "vx40ctl 0.8.0" "User
    // Commands". The parts go in unescaped, so none may contain a double quote.
    std::string titleLine (const char* name, const PageFacts& facts, const char* program)
    {
        return ".TH " + std::string (name) + " 1 \"" + facts.date + "\" \"" + program + " " + facts.version
             + "\" \"User Commands\"\n";
    }

    /** A usage line as the synopsis shows it: the program's name in bold. */
    std::string synopsisLine (const std::string& program, const std::string& rest)
    {
        // oneLine comes first, so a usage text wrapped over several lines stays one line of roff
        // source.
        return "\\fB" + roffLine (program) + "\\fR " + roffLine (oneLine (rest)) + "\n";
    }

    // Text that does not start with the prefix comes back unchanged. The match is exact, and the
    // callers differ: vx40ctl's usage begins with "Usage:", the simulator's with "usage:". The
    // program's name is cut because synopsisLine adds it in bold.
    std::string withoutPrefix (const std::string& text, const std::string& prefix)
    {
        return text.rfind (prefix, 0) == 0 ? text.substr (prefix.size()) : text;
    }
}

//==============================================================================
std::string vx40ctlPage (const PageFacts& facts)
{
    using namespace cli;

    std::string page = titleLine ("VX40CTL", facts, "vx40ctl");
    page += ".SH NAME\n"
            "vx40ctl \\- configure an Orvek VX40 over its serial port, from scripts\n"
            ".SH SYNOPSIS\n";

    // Without .br, roff would fill the usage lines into one running paragraph.
    for (const auto& row : commandTable())
        page += synopsisLine ("vx40ctl", withoutPrefix (row.usage, "Usage: vx40ctl ")) + ".br\n";

    page += synopsisLine ("vx40ctl", "help [COMMAND]") + ".br\n"
          + synopsisLine ("vx40ctl", "--help | --version");

    page += ".SH DESCRIPTION\n" + roffParagraphs (overviewDescription())
          + ".PP\n" + roffParagraphs (overviewNotes());

    page += ".SH COMMANDS\n";

    for (const auto& row : commandTable())
    {
        page += ".SS " + roffLine (row.name) + "\n"
              + synopsisLine ("vx40ctl", withoutPrefix (row.usage, "Usage: vx40ctl "))
              + ".PP\n" + roffParagraphs (row.description);

        // A command without option lines gets no "Options:" heading.
        if (const auto lines = optionLines (row); ! lines.empty())
            page += ".PP\nOptions:\n" + roffEntries (helpEntries (lines));

        if (! row.notes.empty())
            page += ".PP\n" + roffParagraphs (row.notes);
    }

    // help is written by hand here, like its synopsis line above, as the loop covers only the
    // table's rows.
    page += ".SS help [COMMAND]\n"
            "The help of COMMAND, as \\fBvx40ctl\\fR \\fICOMMAND\\fR \\fB\\-\\-help\\fR prints it; "
            "without COMMAND, vx40ctl's own. \\fBvx40ctl unit \\-\\-help\\fR lists the commands on a unit bundle.\n";

    page += ".SH OPTIONS\n"
            "The options that most commands take; each command's section above lists those it takes.\n"
          + roffEntries (helpEntries (overviewOptionsHelp()));

    page += ".SH \"EXIT STATUS\"\n" + roffParagraphs (outcomeHelp());
    page += ".SH FILES\n" + roffParagraphs (jobLogPlace());
    page += ".SH \"SEE ALSO\"\n"
            "\\fBvx40\\-configurator\\fR(1), \\fBvx40\\-sim\\fR(1)\n";
    return page;
}

//==============================================================================
std::string simulatorPage (const PageFacts& facts)
{
    using namespace sim;

    std::string page = titleLine ("VX40-SIM", facts, "vx40-sim");
    page += ".SH NAME\n"
            "vx40\\-sim \\- play an Orvek VX40 on a pseudo\\-terminal, for trying the configurator without one\n"
            ".SH SYNOPSIS\n"
          + synopsisLine ("vx40-sim", withoutPrefix (simulatorSynopsis(), "usage: vx40-sim "))
          + ".SH DESCRIPTION\n"
          + roffParagraphs (simulatorSummary())
          + "It serves the files in DIR as the device's files (what a program writes to the device "
            "ends up there), answering the configurator's AT commands on the port it links to. "
            "Sample files to serve are in /usr/share/vx40\\-configurator/sample\\-device; "
            "copy them first, as the simulator writes into the folder it serves.\n"
            ".SH OPTIONS\n";

    std::string lines;
    // The variable's name is passed, not its value, so the page does not depend on the environment
    // it is built in.
    for (const auto& option : simulatorOptions())
        lines += optionHelp (option, "$XDG_RUNTIME_DIR/vx40-ports");

    // The help line is laid out like the others, with two blanks before the term and at least two
    // after it, because helpEntries finds the terms by that.
    page += roffEntries (helpEntries (lines + "  -h, --help    print the options and exit\n"));
    page += ".PP\nThe folder of the default link is /tmp/vx40\\-ports\\-UID when XDG_RUNTIME_DIR is not set: "
            "the configurator's port list shows the links there.\n";

    // The faults' names, then what the line's drop does: a paragraph each.
    std::istringstream notes (simulatorNotes());
    for (std::string line; std::getline (notes, line);)
        page += ".PP\n" + roffLine (line) + "\n";
    page += ".SH \"SEE ALSO\"\n"
            "\\fBvx40\\-configurator\\fR(1), \\fBvx40ctl\\fR(1)\n";
    return page;
}

//==============================================================================
std::string windowPage (const PageFacts& facts)
{
    using namespace ui;

    const auto& description = windowDescription();

    std::string page = titleLine ("VX40-CONFIGURATOR", facts, "vx40-configurator");
    page += ".SH NAME\n"
            "vx40\\-configurator \\- " + roffLine (description.summary) + "\n"
            ".SH SYNOPSIS\n"
            "\\fBvx40\\-configurator\\fR\n"
            ".SH DESCRIPTION\n";

    // .SH already starts a paragraph, so only the later ones need .PP.
    for (std::size_t i = 0; i < description.paragraphs.size(); ++i)
        page += (i == 0 ? "" : ".PP\n") + roffLine (description.paragraphs[i]) + "\n";

    page += ".SH MENUS\n";

    // The order here is the order on the page. A command whose menu is not in this list can still
    // appear under KEYS.
    for (const auto menu : { Menu::file, Menu::device, Menu::help })
    {
        page += ".SS " + roffLine (menuTitle (menu).toStdString()) + "\n";

        for (const auto& command : commandTable())
        {
            if (command.menu != menu)
                continue;

            auto term = "\\fB" + roffLine (command.name) + "\\fR";
            // Only the first key is shown beside the command; the KEYS section lists them all.
            // front() needs the list not to be empty.
            if (! command.keys.empty())
                term += " (" + roffLine (keyText (command.keys.front()).toStdString()) + ")";

            page += ".TP\n" + term + "\n" + roffLine (command.description) + "\n";
        }
    }

    page += ".SH KEYS\n";

    // Goes through the whole table again, whatever the menu, and joins a command's keys with
    // commas into one term.
    for (const auto& command : commandTable())
    {
        if (command.keys.empty())
            continue;

        std::string keys;
        for (const auto& key : command.keys)
            keys += (keys.empty() ? "" : ", ") + keyText (key).toStdString();

        page += ".TP\n\\fB" + roffLine (keys) + "\\fR\n" + roffLine (command.description) + "\n";
    }

    page += ".SH FILES\n";

    for (const auto& file : description.files)
        page += ".TP\n\\fI" + roffLine (file.path) + "\\fR\n" + roffLine (file.what) + "\n";

    page += ".SH \"SEE ALSO\"\n"
            "\\fBvx40ctl\\fR(1), \\fBvx40\\-sim\\fR(1)\n";
    return page;
}

} // namespace vx40::manual
