/*
 * Builds the bash, zsh and fish completion scripts as text by walking cli::commandTable() and
 * cli::allOptions(). Each builder starts with scriptOpening and a shell function that runs
 * `vx40ctl ports` while the user completes, then appends code for the commands, their options and
 * their operands. ValueKind joins table and shell: bashKind, zshAction and fishValue each turn it
 * into their shell's way of completing a value. A command's name is one word, or "unit" and a
 * second word, so the scripts settle the command in up to two steps. The builders only return
 * strings; writing them out is the caller's job.
 */
#include "Completions.h"

#include <cli/CommandTable.h>

#include <set>

namespace vx40::manual
{

namespace
{
    using cli::CommandSpec;
    using cli::OptionSpec;
    using cli::ValueKind;

    // Ends up inside a '#' line of each script, by way of scriptOpening, so it has to stay on one
    // line.
    const char* const madeFrom = "made from vx40ctl's command table (src/cli/CommandTable.cpp) at build time";

    /** The file name pattern of a kind of local file; "" for any file. */
    std::string suffixOf (ValueKind kind)
    {
        // There is no default, so a compiler that warns about unhandled enumerators points here
        // when a kind is added. The kinds that break out have no pattern of their own;
        // fishCompletion takes the empty string as a sign to ask isFile next.
        switch (kind)
        {
            case ValueKind::gongFile:   return ".mp3";
            case ValueKind::bundleFile: return ".vx40unit";
            case ValueKind::none:
            case ValueKind::port:
            case ValueKind::deviceFile:
            case ValueKind::number:
            case ValueKind::word:
            case ValueKind::anyFile:
            case ValueKind::listFile:   break;
        }
        return {};
    }

    // True for the kinds completed from the local disk. deviceFile is not among them: the scripts
    // offer the fixed name phone_numbers.txt for it and do not look at the disk.
    bool isFile (ValueKind kind)
    {
        return kind == ValueKind::anyFile || kind == ValueKind::listFile || kind == ValueKind::gongFile
            || kind == ValueKind::bundleFile;
    }

    /** How bash completes a value of `kind`: a word for the script's _vx40ctl_value. */
    std::string bashKind (ValueKind kind)
    {
        // The gong and bundle kinds must be tested before isFile, which is true for them too and
        // would turn them into plain "file". Their words double as file extensions: the script
        // puts them into the filter "!*.$kind", so "mp3" keeps the names that match *.mp3.
        if (kind == ValueKind::port)        return "port";
        if (kind == ValueKind::deviceFile)  return "device-file";
        if (kind == ValueKind::gongFile)    return "mp3";
        if (kind == ValueKind::bundleFile)  return "vx40unit";
        if (isFile (kind))                  return "file";
        return "none";
    }

    /** Every spelling of an option: "--output" and "-o". */
    std::vector<std::string> spellings (const OptionSpec& option)
    {
        // The long name comes first. shortName is null for an option without one, and a
        // std::string must not be built from a null pointer, hence the test.
        std::vector<std::string> names { option.name };
        if (option.shortName != nullptr)
            names.push_back (option.shortName);
        return names;
    }

    /** The options with a value, every spelling, as a shell pattern: "--port|--file|...". */
    std::string valueOptionPattern()
    {
        // The result becomes a case label in the bash script, where a match also skips the
        // following word as the option's value. At least one option has to take a value, since an
        // empty label would not parse.
        std::string pattern;
        for (const auto& option : cli::allOptions())
            if (option.takesValue)
                for (const auto& name : spellings (option))
                    pattern += (pattern.empty() ? "" : "|") + name;
        return pattern;
    }

    /** The kind of an option's value before any command is named: the first
        command that takes it says. */
    ValueKind anyCommandsKind (const OptionSpec& option)
    {
        // Table order decides when commands give the same option different kinds. bashCompletion
        // uses the answer only in its "*:" labels, which stand after the labels of the single
        // commands.
        for (const auto& row : cli::commandTable())
            if (const auto* taken = cli::findCommandOption (row, option))
                return taken->value;
        return ValueKind::none;
    }

    // Cuts a command's name at its first blank: "unit show" gives "unit", while "ports" has no
    // blank and comes back whole.
    std::string firstWordsOf (const char* name)
    {
        const std::string text = name;
        const auto space = text.find (' ');
        return space == std::string::npos ? text : text.substr (0, space);
    }

    /** The first words of the commands: "ports", ..., "unit" once. */
    std::vector<std::string> commandWords()
    {
        std::vector<std::string> words;
        std::set<std::string> seen;

        // insert().second is true only the first time a word is seen, so the commands on a unit
        // bundle add a single "unit" and the words keep the table's order.
        for (const auto& row : cli::commandTable())
            if (seen.insert (firstWordsOf (row.name)).second)
                words.push_back (firstWordsOf (row.name));

        // Added by hand after the table's words; the zsh and fish scripts describe it in lines of
        // their own too.
        words.push_back ("help");
        return words;
    }

    // The second words of the two-word commands: "unit show" gives "show". The blank belongs to
    // the prefix, so a command whose name merely began with the letters "unit" would not match.
    // rfind with position 0 tests only the start of the name.
    std::vector<std::string> unitWords()
    {
        std::vector<std::string> words;
        const std::string prefix = std::string (cli::unitCommandWord) + " ";

        for (const auto& row : cli::commandTable())
            if (std::string (row.name).rfind (prefix, 0) == 0)
                words.push_back (std::string (row.name).substr (prefix.size()));

        return words;
    }

    // The shells split the result at blanks again, so a word must not contain one.
    std::string joined (const std::vector<std::string>& words)
    {
        std::string text;
        for (const auto& word : words)
            text += (text.empty() ? "" : " ") + word;
        return text;
    }

    /** A script's first lines, alike in the three shells: what it completes and
        what it was made from, then the heading of its ports function, which
        ends with how that lists them. */
    std::string scriptOpening (const std::string& shell, const std::string& howPortsAreListed)
    {
        // howPortsAreListed continues a shell comment. If it holds a line break, the next line
        // needs its own "# ", as in the text bashCompletion passes.
        return "# " + shell + " completion for vx40ctl, " + madeFrom + ".\n"
               "\n"
               "# The ports as `vx40ctl ports` lists them, " + howPortsAreListed + "\n";
    }

    /** Text inside single quotes of any of the three shells. */
    std::string singleQuoted (const std::string& text)
    {
        std::string out = "'";
        // A quote cannot stand inside single quotes, so each one closes the string, adds an
        // escaped quote and opens the string again: it's becomes 'it'\''s'.
        for (const auto c : text)
            out += c == '\'' ? std::string ("'\\''") : std::string (1, c);
        return out + "'";
    }
}

//==============================================================================
std::string bashCompletion()
{
    // In the ports function IFS is the tab alone, so blanks at a line's start survive and `:2`
    // cuts exactly the two-character mark before the name. _vx40ctl_value splits at line breaks
    // only, which keeps a port name with blanks in one piece, and `compopt -o filenames` has such
    // names quoted on the command line. Bash passes the typed program as $1, so the ports come
    // from that same program. For "--port=ab" bash makes three words, "--port", "=" and "ab": cur
    // is "ab", prev is "=", and prev is then moved back to "--port".
    std::string script =
        scriptOpening ("bash", "one a line: each display name,\n# then each device path.") +
        "_vx40ctl_ports()\n"
        "{\n"
        "    local mark_and_name path\n"
        "    \"$1\" ports 2>/dev/null | while IFS=$'\\t' read -r mark_and_name path; do\n"
        "        printf '%s\\n' \"${mark_and_name:2}\" \"$path\"\n"
        "    done\n"
        "}\n"
        "\n"
        "# Completes the value of an option, or the operand, by its kind.\n"
        "_vx40ctl_value()\n"
        "{\n"
        "    local kind=$1 program=$2 cur=$3 IFS=$'\\n'\n"
        "    case $kind in\n"
        "        port)\n"
        "            compopt -o filenames 2>/dev/null\n"
        "            COMPREPLY=($(compgen -W \"$(_vx40ctl_ports \"$program\")\" -- \"$cur\")) ;;\n"
        "        device-file)\n"
        "            COMPREPLY=($(compgen -W 'phone_numbers.txt' -- \"$cur\")) ;;\n"
        "        mp3|vx40unit)\n"
        "            compopt -o filenames 2>/dev/null\n"
        "            COMPREPLY=($(compgen -d -- \"$cur\") $(compgen -f -X \"!*.$kind\" -- \"$cur\")) ;;\n"
        "        file)\n"
        "            compopt -o filenames 2>/dev/null\n"
        "            COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n"
        "        *)\n"
        "            COMPREPLY=() ;;\n"
        "    esac\n"
        "}\n"
        "\n"
        "_vx40ctl()\n"
        "{\n"
        "    local program=$1 cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    local command=\"\" i word\n"
        "\n"
        "    # The command named so far, past the options and their values.\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        word=${COMP_WORDS[i]}\n"
        "        case $word in\n"
        "            " + valueOptionPattern() + ") ((i++)); continue ;;\n"
        "            -*) continue ;;\n"
        "        esac\n"
        "        if [[ -z $command ]]; then\n"
        "            command=$word\n"
        "        elif [[ $command == unit ]]; then\n"
        "            command=\"unit $word\"\n"
        "        else\n"
        "            break\n"
        "        fi\n"
        "    done\n"
        "\n"
        "    # --name=value: the value after the '=' that bash splits off.\n"
        "    if [[ $cur == = ]]; then\n"
        "        cur=\"\"\n"
        "    elif [[ $prev == = ]]; then\n"
        "        prev=${COMP_WORDS[COMP_CWORD-2]}\n"
        "    fi\n"
        "\n"
        "    local kind=\"\"\n"
        "    case \"$command:$prev\" in\n";

    // One label for each command, option and spelling, such as "unit show:--output", matched
    // against the command and the word before the cursor. These must precede the "*:" labels below
    // because bash takes the first match, and a command's own kind for an option has to win.
    for (const auto& row : cli::commandTable())
        for (const auto& option : row.options)
            if (option.option->takesValue)
                for (const auto& name : spellings (*option.option))
                    script += "        \"" + std::string (row.name) + ":" + name + "\") kind=" + bashKind (option.value) + " ;;\n";

    // The fallback when no label above matched, for instance when an option is typed before the
    // command: $command is then empty and the text matched is ":--port".
    for (const auto& option : cli::allOptions())
        if (option.takesValue)
            for (const auto& name : spellings (option))
                script += "        *:" + name + ") kind=" + bashKind (anyCommandsKind (option)) + " ;;\n";

    // The value of an option is settled first and returns, so it is never taken for an option or
    // the operand. A value that can't be completed has the kind "none", which is not empty: it
    // also returns here, with no candidates, instead of falling through to the operand.
    script +=
        "    esac\n"
        "    if [[ -n $kind ]]; then\n"
        "        _vx40ctl_value \"$kind\" \"$program\" \"$cur\"\n"
        "        return\n"
        "    fi\n"
        "\n"
        "    local options=\"\" operand=none\n"
        "    case $command in\n";

    for (const auto& row : cli::commandTable())
    {
        // Each command gets --help here, whatever options its row holds.
        std::vector<std::string> names { "--help" };
        for (const auto& option : row.options)
            for (const auto& name : spellings (*option.option))
                names.push_back (name);

        // The name is quoted in the label because "unit show" contains a blank. An operand of kind
        // "none" makes _vx40ctl_value offer nothing.
        script += "        \"" + std::string (row.name) + "\") options=" + singleQuoted (joined (names))
                + " operand=" + bashKind (row.operand) + " ;;\n";
    }

    // The cases that are not rows of the table: "unit" still waiting for its second word, "help"
    // with a command to follow, and no command yet, where a leading dash selects between the
    // general options and the commands. A command that is not known returns without offering
    // options.
    script +=
        "        unit)\n"
        "            COMPREPLY=($(compgen -W " + singleQuoted (joined (unitWords())) + " -- \"$cur\"))\n"
        "            return ;;\n"
        "        help)\n"
        "            COMPREPLY=($(compgen -W " + singleQuoted (joined (commandWords())) + " -- \"$cur\"))\n"
        "            return ;;\n"
        "        \"\")\n"
        "            if [[ $cur == -* ]]; then\n"
        "                COMPREPLY=($(compgen -W '--help --version' -- \"$cur\"))\n"
        "            else\n"
        "                COMPREPLY=($(compgen -W " + singleQuoted (joined (commandWords())) + " -- \"$cur\"))\n"
        "            fi\n"
        "            return ;;\n"
        "        *)\n"
        "            return ;;\n"
        "    esac\n"
        "\n"
        "    if [[ $cur == -* ]]; then\n"
        "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
        "    else\n"
        "        _vx40ctl_value \"$operand\" \"$program\" \"$cur\"\n"
        "    fi\n"
        "}\n"
        "\n"
        "complete -F _vx40ctl vx40ctl\n";

    return script;
}

//==============================================================================
namespace
{
    /** Text inside zsh's _arguments brackets: ']' and ':' mean something there. */
    std::string zshDescription (const std::string& text)
    {
        std::string out;
        for (const auto c : text)
        {
            // The backslash is escaped along with the others; otherwise one already in the text
            // would swallow the character after it.
            if (c == '[' || c == ']' || c == ':' || c == '\\')
                out += '\\';
            out += c;
        }
        return out;
    }

    // The action part of an _arguments spec. The globs' (-.) accepts regular files and links to
    // them. For kinds without candidates the action is a single blank, by which _arguments shows
    // the value's name but offers no matches.
    std::string zshAction (ValueKind kind)
    {
        switch (kind)
        {
            case ValueKind::port:       return "_vx40ctl_ports";
            case ValueKind::deviceFile: return "(phone_numbers.txt)";
            case ValueKind::gongFile:   return "_files -g \"*.mp3(-.)\"";
            case ValueKind::bundleFile: return "_files -g \"*.vx40unit(-.)\"";
            case ValueKind::anyFile:
            case ValueKind::listFile:   return "_files";
            case ValueKind::number:
            case ValueKind::word:
            case ValueKind::none:       break;
        }
        return " ";
    }

    // valueName must not be null. An empty name is replaced because it would leave two colons side
    // by side, which _arguments reads as the mark of an optional argument.
    std::string zshValueName (const char* valueName)
    {
        std::string name = valueName;
        return name.empty() ? "value" : zshDescription (name);
    }
}

std::string zshCompletion()
{
    // "#compdef" has to be the script's first line for zsh's completion system to find it, so it
    // goes before the common opening. _vx40ctl keeps the typed program in _vx40ctl_program before
    // _arguments changes `words`; _vx40ctl_ports sees that local because zsh functions see their
    // caller's variables.
    std::string script =
        "#compdef vx40ctl\n" + scriptOpening ("zsh", "by display name and device path.") +
        "_vx40ctl_ports() {\n"
        "    local -a ports\n"
        "    local mark_and_name device\n"
        "    while IFS=$'\\t' read -r mark_and_name device; do\n"
        "        ports+=(\"${mark_and_name[3,-1]}\" \"$device\")\n"
        "    done < <(${_vx40ctl_program:-vx40ctl} ports 2>/dev/null)\n"
        "    compadd -a ports\n"
        "}\n"
        "\n"
        "_vx40ctl() {\n"
        "    local curcontext=$curcontext state line _vx40ctl_program=${words[1]}\n"
        "    local -a commands unit_commands\n"
        "    commands=(\n";

    std::set<std::string> listed;
    for (const auto& row : cli::commandTable())
    {
        const auto word = firstWordsOf (row.name);
        if (word == cli::unitCommandWord)
            continue;
        // _describe splits an entry at its first colon, so further colons in the summary do no
        // harm. The unit commands were skipped above and get one common entry after the loop.
        script += "        " + singleQuoted (word + ":" + row.summary) + "\n";
    }

    script += "        'unit:the commands on a unit bundle (.vx40unit)'\n"
              "        'help:describe vx40ctl or a command'\n"
              "    )\n"
              "    unit_commands=(\n";

    // The 5 characters dropped are "unit ", so "unit show" is listed as "show" with its summary.
    for (const auto& row : cli::commandTable())
        if (std::string (row.name).rfind (std::string (cli::unitCommandWord) + " ", 0) == 0)
            script += "        " + singleQuoted (std::string (row.name).substr (5) + ":" + row.summary) + "\n";

    // '*::' narrows `words` and CURRENT to the command and what follows it, so words[1] is the
    // command. For "unit" the second word is completed while CURRENT is 2; after that, one shift
    // and one decrement make "show" the first word, and the _arguments call of "unit show" counts
    // its operand as for any one-word command.
    script +=
        "    )\n"
        "\n"
        "    _arguments -C '(- *)'{-h,--help}'[describe vx40ctl]' '(- *)--version[print the version]' \\\n"
        "        '1: :->command' '*:: :->argument' && return\n"
        "\n"
        "    case $state in\n"
        "        command) _describe -t commands 'vx40ctl command' commands ;;\n"
        "        argument)\n"
        "            local name=${words[1]}\n"
        "            if [[ $name == unit ]]; then\n"
        "                if (( CURRENT == 2 )); then\n"
        "                    _describe -t commands 'unit command' unit_commands\n"
        "                    return\n"
        "                fi\n"
        "                name=\"unit ${words[2]}\"\n"
        "                shift words\n"
        "                (( CURRENT-- ))\n"
        "            fi\n"
        "            case $name in\n";

    for (const auto& row : cli::commandTable())
    {
        // The line is left open: each option and the operand add a backslash, a line break and
        // their spec, and the " ;;" after them closes the branch.
        script += "                (" + singleQuoted (row.name) + ")\n"
                  "                    _arguments -s '(- *)'{-h,--help}'[describe the command]'";

        for (const auto& option : row.options)
        {
            const auto& taken = *option.option;
            const auto repeat = taken.repeatable ? "*" : "";
            const auto description = "[" + zshDescription (taken.summary) + "]";
            // For an option whose value is named FILE and is a gong, this gives :FILE:_files -g
            // "*.mp3(-.)"; without a value it stays empty.
            const auto value = taken.takesValue ? ":" + zshValueName (option.valueName) + ":" + zshAction (option.value) : "";

            // With two spellings, the braces outside the quotes make zsh expand the spec once for
            // each, and the list in parentheses stops one from being offered after the other. With
            // a single spelling the whole spec is quoted, and the "=" lets the value follow in the
            // same word or the next.
            if (taken.shortName != nullptr)
                script += " \\\n                        " + std::string (repeat) + "'(" + taken.shortName + " " + taken.name + ")'{"
                        + taken.shortName + "," + taken.name + "}" + singleQuoted (description + value);
            else
                script += " \\\n                        " + singleQuoted (std::string (repeat) + taken.name
                                                                           + (taken.takesValue ? "=" : "") + description + value);
        }

        if (row.operand != ValueKind::none)
            script += " \\\n                        " + singleQuoted (":" + zshValueName (row.operandName) + ":" + zshAction (row.operand));

        script += " ;;\n";
    }

    // zsh runs this file as the body of the completion function, so the last line has to call
    // _vx40ctl for the first completion to give a result.
    script +=
        "                (help) _describe -t commands 'vx40ctl command' commands ;;\n"
        "            esac ;;\n"
        "    esac\n"
        "}\n"
        "\n"
        "_vx40ctl \"$@\"\n";

    return script;
}

//==============================================================================
std::string fishCompletion()
{
    // `commandline -opc` gives the words before the cursor, without the one being typed. Its first
    // is the program, which is run for the ports; the loop over the words starts at the second. As
    // in bash, the first two characters of a port's line are its mark and are cut off.
    std::string script =
        scriptOpening ("fish", "by display name and device path.") +
        "function __vx40ctl_ports\n"
        "    set -l program (commandline -opc)[1]\n"
        "    command $program ports 2>/dev/null | while read -l line\n"
        "        set -l fields (string split \\t -- $line)\n"
        "        string sub -s 3 -- $fields[1]\n"
        "        echo $fields[2]\n"
        "    end\n"
        "end\n"
        "\n"
        "# The command typed so far (\"write-gong\", \"unit show\"), past the options\n"
        "# and their values; nothing before one is named.\n"
        "function __vx40ctl_command\n"
        "    set -l words (commandline -opc)\n"
        "    set -l command\n"
        "    set -l skip 0\n"
        "    for word in $words[2..-1]\n"
        "        if test $skip = 1\n"
        "            set skip 0\n"
        "            continue\n"
        "        end\n"
        "        switch $word\n";

    std::string valueOptions;
    for (const auto& option : cli::allOptions())
        if (option.takesValue)
            for (const auto& name : spellings (option))
                valueOptions += " " + name;

    // The value options must come before '-*', as fish takes the first case that matches.
    // "--port=x" is one word in fish, so it falls to '-*' and skips nothing further. __vx40ctl_is
    // joins its arguments with blanks, which lets "unit show" be passed unquoted. The general `-f`
    // turns file names off; the lines for single options turn them on again with -F.
    script +=
        "            case" + valueOptions + "\n"
        "                set skip 1\n"
        "            case '-*'\n"
        "            case '*'\n"
        "                if test -z \"$command\"\n"
        "                    set command $word\n"
        "                else if test \"$command\" = unit\n"
        "                    set command \"unit $word\"\n"
        "                else\n"
        "                    break\n"
        "                end\n"
        "        end\n"
        "    end\n"
        "    echo $command\n"
        "end\n"
        "\n"
        "function __vx40ctl_is\n"
        "    test (__vx40ctl_command) = \"$argv\"\n"
        "end\n"
        "\n"
        "complete -c vx40ctl -f\n"
        "complete -c vx40ctl -n 'test -z (__vx40ctl_command)' -s h -l help -d 'describe vx40ctl'\n"
        "complete -c vx40ctl -n 'test -z (__vx40ctl_command)' -l version -d 'print the version'\n";

    // These are offered only while no command is named. The unit commands are left out here and
    // represented by the one "unit" line that follows.
    for (const auto& row : cli::commandTable())
    {
        const auto word = firstWordsOf (row.name);
        if (word != cli::unitCommandWord)
            script += "complete -c vx40ctl -n 'test -z (__vx40ctl_command)' -a " + singleQuoted (word)
                    + " -d " + singleQuoted (row.summary) + "\n";
    }

    script += "complete -c vx40ctl -n 'test -z (__vx40ctl_command)' -a unit -d 'the commands on a unit bundle (.vx40unit)'\n"
              "complete -c vx40ctl -n 'test -z (__vx40ctl_command)' -a help -d 'describe vx40ctl or a command'\n"
              "complete -c vx40ctl -n '__vx40ctl_is help' -a " + singleQuoted (joined (commandWords())) + "\n";

    for (const auto& row : cli::commandTable())
        if (std::string (row.name).rfind (std::string (cli::unitCommandWord) + " ", 0) == 0)
            script += "complete -c vx40ctl -n '__vx40ctl_is unit' -a " + singleQuoted (std::string (row.name).substr (5))
                    + " -d " + singleQuoted (row.summary) + "\n";

    // -f: no file names besides what -a gives; -F: any file.
    const auto fishValue = [] (ValueKind kind) -> std::string
    {
        // The kinds with a suffix must be handled before isFile, which is true for them as well
        // and would offer any file.
        if (kind == ValueKind::port)        return " -f -a '(__vx40ctl_ports)'";
        if (kind == ValueKind::deviceFile)  return " -f -a phone_numbers.txt";
        if (! suffixOf (kind).empty())      return " -f -a '(__fish_complete_suffix " + suffixOf (kind) + ")'";
        if (isFile (kind))                  return " -F";
        return " -f";
    };

    for (const auto& row : cli::commandTable())
    {
        // The condition is one quoted argument, such as '__vx40ctl_is unit show', which fish runs
        // as a command before using the line.
        const auto condition = " -n " + singleQuoted ("__vx40ctl_is " + std::string (row.name));
        script += "complete -c vx40ctl" + condition + " -s h -l help -d 'describe the command'\n";

        for (const auto& option : row.options)
        {
            const auto& taken = *option.option;
            const std::string name = taken.name;
            std::string line = "complete -c vx40ctl" + condition;

            // fish spells a one-letter option -s, a long one -l.
            if (name.size() == 2)
                line += " -s " + name.substr (1);
            else
                line += " -l " + name.substr (2);

            // The dashes are stripped, as fish adds them itself: "--output" with "-o" gives " -l
            // output -s o".
            if (taken.shortName != nullptr)
                line += " -s " + std::string (taken.shortName).substr (1);

            // -r says that the option needs a value; fishValue then says where its candidates come
            // from.
            if (taken.takesValue)
                line += " -r" + fishValue (option.value);

            script += line + " -d " + singleQuoted (taken.summary) + "\n";
        }

        // A command without an operand needs no line, since the general -f already keeps file
        // names away.
        if (row.operand != ValueKind::none)
            script += "complete -c vx40ctl" + condition + fishValue (row.operand) + "\n";
    }

    return script;
}

} // namespace vx40::manual
