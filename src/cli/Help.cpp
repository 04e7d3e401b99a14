/*
 * Composes help texts as strings from the rows of the command table and prints nothing itself.
 * helpText (Command) chooses between the unit list, one row's own help and the general overview.
 * Both lists of commands take their entries from commandListLine, so their summaries line up
 * alike.
 */
#include "Help.h"

namespace vx40::cli
{

namespace
{
    /** The column where a command's summary starts in a list of commands. */
    constexpr std::size_t summaryColumn = 32;

    std::string overview()
    {
        std::string commands;
        for (const auto& row : commandTable())
            commands += commandListLine (row);

        return "Usage: vx40ctl COMMAND [OPTIONS] [FILE]\n"
               "\n"
             + overviewDescription()
             + "\n"
               "Commands:\n"
             + commands
             + "\n"
               "Options:\n"
             + overviewOptionsHelp()
             + "\n"
             + overviewNotes()
             + "\n"
             + outcomeHelp();
    }

    /** "vx40ctl unit --help": the commands on a unit bundle. */
    std::string unitOverview()
    {
        std::string commands;
        // The trailing space makes the match end at a whole word: the bare word does not pass, nor
        // does a name that merely starts with the same letters.
        const std::string prefix = std::string (unitCommandWord) + " ";

        for (const auto& row : commandTable())
            if (std::string (row.name).rfind (prefix, 0) == 0)
                commands += commandListLine (row);

        return "Usage: vx40ctl unit COMMAND [OPTIONS] [FILE]\n"
               "\n"
               "The commands on a unit as a whole, with a unit bundle (.vx40unit: a ZIP with\n"
               "manifest.json and the unit's identity, phone list and gongs):\n"
               "\n"
             + commands
             + "\n"
               "vx40ctl unit COMMAND --help describes each.\n";
    }
}

std::string commandListLine (const CommandSpec& row)
{
    // The two leading spaces count towards the column: a synopsis of 29 characters makes 31 and
    // gets one space, one of 30 makes 32 and sends the summary to the next line.
    auto line = std::string ("  ") + row.synopsis;
    line += line.size() < summaryColumn ? std::string (summaryColumn - line.size(), ' ')
                                        : "\n" + std::string (summaryColumn, ' ');
    return line + row.summary + "\n";
}

std::string optionLines (const CommandSpec& row)
{
    std::string lines;
    // Joined with nothing in between, so each help text has to bring its own line break.
    for (const auto& option : row.options)
        lines += option.help;
    return lines;
}

std::string helpText (const CommandSpec& row)
{
    auto text = row.usage + "\n" + row.description;

    if (const auto options = optionLines (row); ! options.empty())
        text += "\nOptions:\n" + options;

    if (! row.notes.empty())
        text += "\n" + row.notes;

    if (row.endsWithOutcome)
        text += "\n" + outcomeHelp();

    return text;
}

std::string helpText (Command command)
{
    // Tested before the table lookup, so the list wins even if the table has a row for this
    // command.
    if (command == Command::unit)
        return unitOverview();

    if (const auto* row = findCommand (command))
        return helpText (*row);

    return overview();
}

} // namespace vx40::cli
