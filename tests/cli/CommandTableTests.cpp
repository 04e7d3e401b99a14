// vx40ctl's command table against what is made from it: each command's help
// names exactly the options the parser lets it take, and "help COMMAND" and
// "unit --help" describe what they say.

#include <cli/Arguments.h>
#include <cli/CommandTable.h>
#include <cli/Help.h>

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace vx40::test
{

using namespace vx40::cli;

namespace
{
    /** The options named in the "Options:" part of a help text, by their long names. */
    std::set<std::string> optionsListed (const std::string& help)
    {
        std::set<std::string> names;
        const auto start = help.find ("\nOptions:\n");

        if (start == std::string::npos)
            return names;

        // An entry starts at the line's third column; what follows the
        // options (a blank line, then prose) ends the list.
        const auto end = help.find ("\n\n", start + 1);
        const auto list = help.substr (start, end == std::string::npos ? std::string::npos : end - start);
        const std::regex entry (R"(\n  (-[-a-z]+)(, (--[-a-z]+))?)");

        for (std::sregex_iterator m (list.begin(), list.end(), entry), none; m != none; ++m)
        {
            const auto* option = findOption ((*m)[3].matched ? (*m)[3].str() : (*m)[1].str());
            names.insert (option != nullptr ? option->name : (*m)[1].str());
        }

        return names;
    }

    /** A command line of `row` that parses when `option` goes with it. */
    std::vector<std::string> lineWith (const CommandSpec& row, const OptionSpec& option)
    {
        std::vector<std::string> words;
        std::string name = row.name;

        for (std::size_t space; (space = name.find (' ')) != std::string::npos; name = name.substr (space + 1))
            words.push_back (name.substr (0, space));
        words.push_back (name);

        words.push_back (option.name);
        if (option.takesValue)
        {
            // A count where the option takes one (its value is checked as it is read).
            const std::string optionName = option.name;
            words.push_back (optionName == "-n" || optionName == "--retry" ? "3" : "x");
        }

        if (row.command == Command::unitSave && std::string (option.name) != "--output")
            words.insert (words.end(), { "-o", "a.vx40unit" });
        if (row.operand != ValueKind::none && ! (row.command == Command::saveGong && std::string (option.name) == "--output"))
            words.push_back ("file");

        return words;
    }
}

TEST (CommandTable, EachHelpListsTheOptionsItsCommandTakesAndNoOther)
{
    for (const auto& row : commandTable())
    {
        SCOPED_TRACE (row.name);
        const auto help = helpText (row);

        std::set<std::string> described;
        for (const auto& option : row.options)
            if (! option.help.empty())
                described.insert (option.option->name);

        EXPECT_EQ (optionsListed (help), described);

        // An option the list leaves out is one the text above describes.
        for (const auto& option : row.options)
            EXPECT_NE (help.find (option.option->name), std::string::npos) << option.option->name;
    }
}

TEST (CommandTable, TheParserTakesExactlyTheOptionsOfEachRow)
{
    for (const auto& row : commandTable())
    {
        for (const auto& option : allOptions())
        {
            const std::string name = option.name;
            if (name == "--help" || name == "--version")
                continue;

            const auto words = lineWith (row, option);
            SCOPED_TRACE (::testing::PrintToString (words));
            const auto parsed = parseArguments (words);
            const auto* error = std::get_if<UsageError> (&parsed);
            const auto refused = error != nullptr && error->message == name + " does not go with " + row.name;

            EXPECT_EQ (refused, findCommandOption (row, option) == nullptr) << (error != nullptr ? error->message : "");
        }
    }
}

TEST (CommandTable, HelpAsACommandAndUnitHelpDescribeWhatTheyName)
{
    struct Case
    {
        std::vector<std::string> words;
        Command command;
    };

    const std::vector<Case> cases = {
        { { "help" },                              Command::none },
        { { "help", "write-gong" },                Command::writeGong },
        { { "help", "unit", "save" },              Command::unitSave },
        { { "help", "unit" },                      Command::unit },
        { { "unit", "--help" },                    Command::unit },
        { { "--help", "unit" },                    Command::unit },
        { { "unit", "-h" },                        Command::unit },
        { { "help", "write-list", "--port", "x" }, Command::writeList },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (c.words));
        const auto parsed = parseArguments (c.words);
        ASSERT_TRUE (std::holds_alternative<Arguments> (parsed)) << std::get<UsageError> (parsed).message;
        EXPECT_TRUE (std::get<Arguments> (parsed).help);
        EXPECT_EQ (std::get<Arguments> (parsed).command, c.command);
    }

    // The unit overview names every unit command, with its summary.
    const auto unitHelp = helpText (Command::unit);
    for (const auto& row : commandTable())
        EXPECT_EQ (unitHelp.find (commandListLine (row)) != std::string::npos,
                   std::string (row.name).rfind ("unit ", 0) == 0) << row.name;

    // "help" names a command it describes, not a file.
    const auto unknown = parseArguments ({ "help", "frob" });
    ASSERT_TRUE (std::holds_alternative<UsageError> (unknown));
    EXPECT_EQ (std::get<UsageError> (unknown).message, "unknown command 'frob'");
}

TEST (CommandTable, TheOverviewListsEveryCommand)
{
    const auto overview = helpText (Command::none);

    for (const auto& row : commandTable())
        EXPECT_NE (overview.find (commandListLine (row)), std::string::npos) << row.name;
}

} // namespace vx40::test
