/*
 * Turns the words of a command line into either a filled Arguments or one UsageError, and stops at
 * the first problem it meets. A single pass sorts the words into the command, its operands and its
 * options, and each option stores its value at once through its own row in the option list.
 * Whether the options go with the command and whether the operands fit is tested only after that
 * pass, because the command may come last. The names of commands and options are looked up in the
 * command table; only the word "help" and a few rules between options are spelled out here.
 */
#include "Arguments.h"

#include "CommandTable.h"

#include <algorithm>

namespace vx40::cli
{

namespace
{
    /** "vx40ctl help write-gong" is "vx40ctl write-gong --help". */
    const char* const helpCommandWord = "help";

    bool takesOption (Command command, const OptionSpec& option)
    {
        if (std::string (option.name) == "--help")
            return true;

        if (command == Command::none)
            return std::string (option.name) == "--version";

        // Command::unit has no row, so the group takes nothing but --help: "unit --version --help"
        // is refused.
        const auto* row = findCommand (command);
        return row != nullptr && findCommandOption (*row, option) != nullptr;
    }

    /** "show, save or apply": the second words of the unit commands. */
    std::string unitCommandChoices()
    {
        std::vector<std::string> words;
        const std::string prefix = std::string (unitCommandWord) + " ";

        for (const auto& row : commandTable())
            if (std::string (row.name).rfind (prefix, 0) == 0)
                words.push_back (std::string (row.name).substr (prefix.size()));

        std::string text;
        // With the rows as they stand this gives "show, save, apply, make or check", in table
        // order.
        for (std::size_t i = 0; i < words.size(); ++i)
            text += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
        return text;
    }

    /** Whether --help (or -h) is among the options from `first` on. */
    bool asksForHelp (const std::vector<std::string>& words, std::size_t first)
    {
        // Looks ahead at words the main pass has not reached. After "--" a "--help" is an operand,
        // so the scan ends there.
        for (auto i = first; i < words.size() && words[i] != "--"; ++i)
        {
            const auto* option = findOption (words[i]);
            if (option != nullptr && std::string (option->name) == "--help")
                return true;
        }

        return false;
    }
}

const char* commandName (Command command)
{
    if (command == Command::unit)
        return unitCommandWord;

    const auto* row = findCommand (command);
    return row != nullptr ? row->name : "";
}

std::variant<Arguments, UsageError> parseArguments (const std::vector<std::string>& words)
{
    Arguments a;
    std::vector<std::string> operands;
    std::vector<const OptionSpec*> optionsSeen;
    bool optionsEnded = false;

    // Holds a by reference, so the error names the command known at the moment it is raised:
    // Command::none when an unknown option stands before the command.
    const auto error = [&a] (std::string message) { return UsageError { std::move (message), a.command }; };

    for (size_t i = 0; i < words.size(); ++i)
    {
        const auto& word = words[i];

        // A lone "-" and an empty word count as operands, and so does everything after "--". While
        // no command is known, such a word has to name one.
        if (optionsEnded || word == "-" || word.empty() || word[0] != '-')
        {
            if (a.command != Command::none)
            {
                operands.push_back (word);
            }
            else if (const auto* row = findCommand (word))
            {
                a.command = row->command;
            }
            else if (word == unitCommandWord)
            {
                const auto next = i + 1 < words.size() ? words[i + 1] : std::string();

                if (next.empty() || next[0] == '-')
                {
                    // Only to be described: "unit --help", "help unit".
                    if (! a.help && ! asksForHelp (words, i + 1))
                        return error ("unit needs a command: " + unitCommandChoices());

                    a.command = Command::unit;
                    // Leaves i on "unit", so that the next round parses the option behind it.
                    continue;
                }

                const auto* unitCommand = findCommand (std::string (unitCommandWord) + " " + next);

                if (unitCommand == nullptr)
                    return error ("unknown command 'unit " + next + "'");

                a.command = unitCommand->command;
                ++i;
            }
            else if (word == helpCommandWord)
            {
                a.help = true;
            }
            else
            {
                return error ("unknown command '" + word + "'");
            }
            continue;
        }

        if (word == "--")
        {
            optionsEnded = true;
            continue;
        }

        // --name=value
        const auto equals = word.find ('=');
        // Cut at the first '=': "--output=a=b" has the value "a=b". Without one, equals is npos
        // and the whole word is the name.
        const auto spelled = word.substr (0, equals);
        const auto* option = findOption (spelled);

        if (option == nullptr)
            return error ("unknown option '" + word + "'");

        std::string value;

        // The next word is taken as the value even when it begins with a dash, so that "-o -" can
        // mean standard output.
        if (option->takesValue)
        {
            if (equals != std::string::npos)
                value = word.substr (equals + 1);
            else if (i + 1 < words.size())
                value = words[++i];
            else
                return error (spelled + " needs a value");

            if (value.empty())
                return error (spelled + " needs a value");
        }
        else if (equals != std::string::npos)
        {
            return error (spelled + " takes no value");
        }

        // Several devices at once: --port as often as there are devices.
        if (! option->repeatable && std::find (optionsSeen.begin(), optionsSeen.end(), option) != optionsSeen.end())
            return error (std::string (option->name) + " given twice");

        // Both "-o" and "--output" lead to the same OptionSpec, so one of each counts as given
        // twice.
        optionsSeen.push_back (option);

        if (auto problem = option->store (a, value); ! problem.empty())
            return error (std::move (problem));
    }

    // This comes before the return for --help, so "ports --all --help" is still an error.
    for (const auto* option : optionsSeen)
        if (! takesOption (a.command, *option))
            return error (a.command == Command::none ? std::string (option->name) + " needs a command"
                                                     : std::string (option->name) + " does not go with " + commandName (a.command));

    if (a.help || a.version)
        return a;

    if (a.command == Command::none)
        return error ("no command given");

    // The row exists here: Command::none was refused above, and Command::unit is set only when
    // help is asked for, which has returned already.
    const auto* row = findCommand (a.command);
    const auto takesFile = row->operand != ValueKind::none;

    if (a.all && ! a.ports.empty())
        return error ("--all and --port do not go together");

    // save-gong saves into FILE, or with -o one file per device into a folder.
    if (a.command == Command::saveGong && a.output.has_value())
    {
        if (! operands.empty())
            return error ("save-gong takes FILE or -o FOLDER, not both");

        return a;
    }

    // A bundle is one file made from one unit: where it goes is said with -o.
    if (a.command == Command::unitSave && ! a.output.has_value())
        return error ("unit save needs -o FILE.vx40unit");

    if (takesFile && operands.empty())
        return error (std::string (row->name) + " needs a file"
                      + (a.command == Command::writeList ? " (or - for standard input)" : ""));

    // The message names the first operand too many: "b.mp3" for "write-gong a.mp3 b.mp3", but "x"
    // for "ports x".
    if (operands.size() > (takesFile ? 1u : 0u))
        return error ("unexpected argument '" + operands[takesFile ? 1 : 0] + "'");

    if (takesFile)
        a.file = operands.front();

    if (a.file.has_value() && a.file->empty())
        return error (std::string (row->name) + " needs a file, not an empty name");

    return a;
}

} // namespace vx40::cli
