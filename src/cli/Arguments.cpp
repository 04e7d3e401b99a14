#include "Arguments.h"

#include "History.h"

#include <algorithm>
#include <initializer_list>

namespace vx40::cli
{

namespace
{
    struct CommandInfo
    {
        Command command;
        const char* name;
        bool takesFile;                      // exactly one operand
        std::initializer_list<const char*> options;   // besides --help
    };

    const CommandInfo commands[] = {
        { Command::ports,     "ports",      false, { "--json" } },
        { Command::readList,  "read-list",  false, { "--port", "--all", "--file", "--output", "--json" } },
        { Command::writeList, "write-list", true,  { "--port", "--all", "--file", "--force", "--json" } },
        { Command::writeGong, "write-gong", true,  { "--port", "--all", "--second", "--force", "--verify", "--json" } },
        { Command::saveGong,  "save-gong",  true,  { "--port", "--all", "--second", "--output", "--json" } },
        { Command::gongInfo,  "gong-info",  true,  { "--json" } },
        { Command::history,   "history",    false, { "-n", "--json" } },
        { Command::identify,  "identify",   false, { "--port", "--all", "--json" } },
        { Command::unitShow,  "unit show",  true,  { "--json" } },
        { Command::unitSave,  "unit save",  false, { "--port", "--output", "--json" } },
        { Command::unitApply, "unit apply", true,  { "--port", "--all", "--no-verify", "--any-model", "--force", "--dry-run",
                                                     "--only-changed", "--retry", "--json" } },
        { Command::unitMake,  "unit make",  false, { "--output", "--list", "--gong", "--second-gong", "--model", "--force", "--json" } },
        { Command::unitCheck, "unit check", true,  { "--port", "--all", "--diff", "--json" } },
        { Command::report,    "report",     false, { "--bundle", "--since", "--until", "--output" } },
    };

    constexpr int maxRetries = 100;

    /** The commands on a unit bundle are two words, "unit" and what to do. */
    const char* const unitCommandWord = "unit";

    const CommandInfo* findCommand (const std::string& name)
    {
        for (const auto& info : commands)
            if (name == info.name)
                return &info;
        return nullptr;
    }

    const CommandInfo* infoOf (Command command)
    {
        for (const auto& info : commands)
            if (info.command == command)
                return &info;
        return nullptr;
    }

    bool takesOption (Command command, const std::string& option)
    {
        if (option == "--help")
            return true;

        if (command == Command::none)
            return option == "--version";

        const auto* info = infoOf (command);
        return std::any_of (info->options.begin(), info->options.end(),
                            [&option] (const char* o) { return option == o; });
    }

    /** Options that take a value, by every name they go by. */
    std::optional<std::string> valueOptionName (const std::string& word)
    {
        if (word == "--port")                    return std::string ("--port");
        if (word == "--file")                    return std::string ("--file");
        if (word == "-o" || word == "--output")  return std::string ("--output");
        if (word == "-n")                        return std::string ("-n");
        if (word == "--retry")                   return std::string ("--retry");
        if (word == "--bundle")                  return std::string ("--bundle");
        if (word == "--since")                   return std::string ("--since");
        if (word == "--until")                   return std::string ("--until");
        if (word == "--list")                    return std::string ("--list");
        if (word == "--gong")                    return std::string ("--gong");
        if (word == "--second-gong")             return std::string ("--second-gong");
        if (word == "--model")                   return std::string ("--model");
        return std::nullopt;
    }

    std::optional<std::string> flagOptionName (const std::string& word)
    {
        if (word == "-h" || word == "--help")  return std::string ("--help");
        if (word == "--version")               return std::string ("--version");
        if (word == "--second")                return std::string ("--second");
        if (word == "--force")                 return std::string ("--force");
        if (word == "--verify")                return std::string ("--verify");
        if (word == "--json")                  return std::string ("--json");
        if (word == "--all")                   return std::string ("--all");
        if (word == "--no-verify")             return std::string ("--no-verify");
        if (word == "--any-model")             return std::string ("--any-model");
        if (word == "--dry-run")               return std::string ("--dry-run");
        if (word == "--only-changed")          return std::string ("--only-changed");
        if (word == "--diff")                  return std::string ("--diff");
        return std::nullopt;
    }
}

const char* commandName (Command command)
{
    const auto* info = infoOf (command);
    return info != nullptr ? info->name : "";
}

std::variant<Arguments, UsageError> parseArguments (const std::vector<std::string>& words)
{
    Arguments a;
    std::vector<std::string> operands;
    std::vector<std::string> optionsSeen;
    bool optionsEnded = false;

    const auto error = [&a] (std::string message) { return UsageError { std::move (message), a.command }; };

    for (size_t i = 0; i < words.size(); ++i)
    {
        const auto& word = words[i];

        if (optionsEnded || word == "-" || word.empty() || word[0] != '-')
        {
            if (a.command != Command::none)
            {
                operands.push_back (word);
            }
            else if (const auto* info = findCommand (word))
            {
                a.command = info->command;
            }
            else if (word == unitCommandWord)
            {
                const auto next = i + 1 < words.size() ? words[i + 1] : std::string();
                const auto* unitCommand = findCommand (std::string (unitCommandWord) + " " + next);

                if (unitCommand == nullptr)
                    return error (next.empty() || next[0] == '-' ? std::string ("unit needs a command: show, save, apply, make or check")
                                                                 : "unknown command 'unit " + next + "'");
                a.command = unitCommand->command;
                ++i;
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
        const auto spelled = word.substr (0, equals);

        std::string option;
        std::optional<std::string> value;

        if (const auto name = valueOptionName (spelled))
        {
            option = *name;

            if (equals != std::string::npos)
                value = word.substr (equals + 1);
            else if (i + 1 < words.size())
                value = words[++i];
            else
                return error (spelled + " needs a value");

            if (value->empty())
                return error (spelled + " needs a value");
        }
        else if (const auto flag = flagOptionName (spelled); flag && equals == std::string::npos)
        {
            option = *flag;
        }
        else if (flag)
        {
            return error (spelled + " takes no value");
        }
        else
        {
            return error ("unknown option '" + word + "'");
        }

        // Several devices at once: --port as often as there are devices.
        if (option != "--port" && std::find (optionsSeen.begin(), optionsSeen.end(), option) != optionsSeen.end())
            return error (option + " given twice");

        optionsSeen.push_back (option);

        if (option == "--help")          a.help = true;
        else if (option == "--version")  a.version = true;
        else if (option == "--second")   a.second = true;
        else if (option == "--force")    a.force = true;
        else if (option == "--verify")   a.verify = true;
        else if (option == "--json")     a.json = true;
        else if (option == "--all")      a.all = true;
        else if (option == "--no-verify") a.noVerify = true;
        else if (option == "--any-model") a.anyModel = true;
        else if (option == "--dry-run")  a.dryRun = true;
        else if (option == "--only-changed") a.onlyChanged = true;
        else if (option == "--diff")     a.diff = true;
        else if (option == "--list")     a.listFile = value;
        else if (option == "--gong")     a.gongFile = value;
        else if (option == "--second-gong") a.secondGongFile = value;
        else if (option == "--model")    a.model = value;
        else if (option == "--port")     a.ports.push_back (*value);
        else if (option == "--file")     a.deviceFile = value;
        else if (option == "--output")   a.output = value;
        else if (option == "--bundle")   a.bundle = value;
        else if (option == "--since")    a.since = value;
        else if (option == "--until")    a.until = value;
        else if (option == "--retry")
        {
            // A few tries cover a blip; past a hundred (25 minutes of pauses) a unit is not coming back.
            const auto& n = *value;
            const auto digits = n.size() <= 3 && std::all_of (n.begin(), n.end(), [] (char c) { return c >= '0' && c <= '9'; });

            if (! digits || std::stoi (n) > maxRetries)
                return error ("--retry needs a number of tries again, 0 to " + std::to_string (maxRetries) + ", not '" + n + "'");

            a.retries = std::stoi (n);
        }
        else if (option == "-n")
        {
            a.historyCount = historyCount (*value);
            if (! a.historyCount)
                return error ("-n needs a number of jobs, 1 or more, not '" + *value + "'");
        }
    }

    for (const auto& option : optionsSeen)
        if (! takesOption (a.command, option))
            return error (a.command == Command::none ? option + " needs a command"
                                                     : option + " does not go with " + commandName (a.command));

    if (a.help || a.version)
        return a;

    if (a.command == Command::none)
        return error ("no command given");

    const auto* info = infoOf (a.command);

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

    if (a.command == Command::report && ! a.output.has_value())
        return error ("report needs -o FILE.csv or -o FILE.html");

    // A bundle made at the desk says what it is for: no unit is there to say it.
    if (a.command == Command::unitMake)
    {
        if (! a.output.has_value())
            return error ("unit make needs -o FILE.vx40unit");

        if (! a.model.has_value())
            return error ("unit make needs --model MODEL (the model the bundle is for, e.g. VX40)");

        if (! a.listFile && ! a.gongFile && ! a.secondGongFile)
            return error ("unit make needs a file: --list, --gong or --second-gong");
    }

    if (a.onlyChanged && a.dryRun)
        return error ("--only-changed and --dry-run do not go together (unit check says what differs)");

    if (info->takesFile && operands.empty())
        return error (std::string (info->name) + " needs a file"
                      + (a.command == Command::writeList ? " (or - for standard input)" : ""));

    if (operands.size() > (info->takesFile ? 1u : 0u))
        return error ("unexpected argument '" + operands[info->takesFile ? 1 : 0] + "'");

    if (info->takesFile)
        a.file = operands.front();

    if (a.file.has_value() && a.file->empty())
        return error (std::string (info->name) + " needs a file, not an empty name");

    return a;
}

} // namespace vx40::cli
