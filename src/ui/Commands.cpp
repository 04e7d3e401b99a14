/*
 * Holds the command table and what is derived from it: key lookup, dispatch, registration with
 * JUCE and the text shown for keys. A key press goes from performForKey() to findCommandForKey(),
 * which yields a row of the table, and then by the row's id to the target that performs it.
 * ContentCommands comes back to findCommand() and describe() for the same rows. The table is built
 * on first use and not changed afterwards, so pointers to its rows stay valid while the program
 * runs.
 */
#include "Commands.h"

namespace vx40::ui
{

namespace
{
    using juce::KeyPress;
    using juce::ModifierKeys;

    constexpr int ctrl = ModifierKeys::ctrlModifier;
    constexpr int shift = ModifierKeys::shiftModifier;
    constexpr int alt = ModifierKeys::altModifier;

    // The text character stays 0, which KeyPress's comparison accepts against whatever character
    // the pressed key produced: key code and modifiers alone decide a match.
    KeyPress key (int keyCode, int modifiers = 0)
    {
        return KeyPress (keyCode, ModifierKeys (modifiers), 0);
    }

    // Rows are filled in the field order of Command, so a field added or moved there has to be
    // followed here. Row order counts too: the About box lists the keys in it, and if two rows
    // shared a key the earlier one would win. A row without keys can leave whatTheKeyDoes empty,
    // since keysForAboutBox() skips it.
    std::vector<Command> makeTable()
    {
        using M = Menu;
        using P = Performer;
        using G = WhileGreyed;

        // F5 and Ctrl+S are taken while a transfer runs, as the greyed-out Read
        // and Write take their clicks: nothing else hears them. The two
        // show/hide keys also act with Alt held, the way a technician's
        // fingers land on Ctrl+Shift+Alt+R next to them.
        return {
            { showHistory,            M::file,   0, "History\xe2\x80\xa6", "The last jobs from the job log",
              { key ('H', ctrl) }, "job history", P::content, G::keyTaken },
            { quit,                   M::file,   1, "Quit", "Closes the window, asking first while a transfer runs or the list has unwritten edits",
              { key ('Q', ctrl) }, "quit", P::window, G::keyTaken },

            { readList,               M::device, 0, "Read list", "Reads the phone-number list from the device into the editor",
              { key (KeyPress::F5Key) }, "read the list", P::content, G::keyTaken },
            { writeList,              M::device, 0, "Write list", "Writes the editor's list to the device, after a confirmation",
              { key ('S', ctrl) }, "write the list", P::content, G::keyTaken },
            { writeGong,              M::device, 1, "Write gong", "Writes the gong panel's file to gong.mp3 on the device, after a confirmation",
              {}, "", P::content, G::keyPassedOn },
            { writeSecondGong,        M::device, 1, "Write second gong", "Writes the second gong panel's file to gongR.mp3 on the device (while that panel shows)",
              {}, "", P::content, G::keyPassedOn },
            { saveGong,               M::device, 1, "Save gong\xe2\x80\xa6", "Saves the device's gong.mp3 to a local file",
              { key ('R', ctrl | shift | alt) }, "save the device's gong.mp3", P::content, G::keyPassedOn },
            { saveUnit,               M::device, 2, "Save unit\xe2\x80\xa6", "Reads the chosen port's unit (its list and gongs) into a .vx40unit file",
              {}, "", P::content, G::keyPassedOn },
            { applyUnit,              M::device, 2, "Apply unit\xe2\x80\xa6", "Writes a .vx40unit file's list and gongs to several units at once",
              {}, "", P::content, G::keyPassedOn },
            { refreshPorts,           M::device, 3, "Refresh ports", "Lists the serial ports present again",
              {}, "", P::content, G::keyPassedOn },
            { addNetworkPort,         M::device, 3, "Add network port\xe2\x80\xa6", "Adds a port on another machine to the list by its URL (rfc2217:// or socket://)",
              {}, "", P::content, G::keyPassedOn },
            { removeNetworkPort,      M::device, 3, "Remove network port", "Takes the chosen network port out of the list",
              {}, "", P::content, G::keyPassedOn },
            { checkGongsAfterWriting, M::device, 4, "Check gongs after writing", "Reads every written gong back and compares it (twice the time)",
              {}, "", P::content, G::keyPassedOn },

            { showAbout,              M::help,   0, "About", "The program's version, licence, keys and settings file",
              { key (KeyPress::F1Key) }, "this box", P::content, G::keyTaken },

            { stopTransfer,           M::none,   0, "Stop the transfer", "Stops the running job (a write after a confirmation)",
              { key (KeyPress::escapeKey) }, "stop a transfer", P::content, G::keyPassedOn },
            { toggleFileNameField,    M::none,   0, "Device file name field", "Shows or hides the field for the list's file name on the device",
              { key ('N', ctrl | shift), key ('N', ctrl | shift | alt) }, "device file name field", P::content, G::keyTaken },
            { toggleSecondGong,       M::none,   0, "Second gong panel", "Shows or hides the panel for gongR.mp3",
              { key ('G', ctrl | shift), key ('G', ctrl | shift | alt) }, "second gong panel (gongR.mp3)", P::content, G::keyTaken },
        };
    }

    // Variants count as much as the first key: Ctrl+Shift+Alt+N finds toggleFileNameField through
    // its second entry.
    const Command* findExactly (const KeyPress& pressed)
    {
        for (const auto& command : commandTable())
            for (const auto& k : command.keys)
                if (k == pressed)
                    return &command;

        return nullptr;
    }
}

const std::vector<Command>& commandTable()
{
    static const auto table = makeTable();
    return table;
}

const Command* findCommand (juce::CommandID id)
{
    for (const auto& command : commandTable())
        if (command.id == id)
            return &command;

    return nullptr;
}

const Command* findCommandForKey (const KeyPress& pressed)
{
    if (const auto* command = findExactly (pressed))
        return command;

    const auto mods = pressed.getModifiers();

    // Reached only when the key as reported matched nothing, so Ctrl+Shift+N is found without
    // asking the keyboard. Ctrl+Shift+R has no row as it stands; with an Alt key held it is looked
    // up again as Ctrl+Shift+Alt+R and finds saveGong. With no Alt key held it remains a key of no
    // command.
    if (mods.isShiftDown() && ! mods.isAltDown() && isAltKeyHeld())
        return findExactly (KeyPress (pressed.getKeyCode(), mods.withFlags (alt), pressed.getTextCharacter()));

    return nullptr;
}

// While a transfer runs, Ctrl+S finds writeList inactive: invoke() returns false, but the row says
// keyTaken, so the result is true. Escape with no transfer running meets an inactive command as
// well, but its row says keyPassedOn, so the result is false and the key is left for others.
bool performForKey (juce::ApplicationCommandTarget& first, const KeyPress& pressed)
{
    const auto* command = findCommandForKey (pressed);

    // The target has to be looked for before the keyTaken rule is applied: otherwise a key whose
    // command no reachable target offers would be swallowed with nothing there to act on it.
    if (command == nullptr || first.getTargetForCommand (command->id) == nullptr)
        return false;

    juce::ApplicationCommandTarget::InvocationInfo info (command->id);
    info.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::fromKeyPress;
    info.keyPress = pressed;
    info.isKeyDown = true;

    // invoke() runs it only when its target says it is active.
    return first.invoke (info, false) || command->whileGreyed == WhileGreyed::keyTaken;
}

void describe (const Command& command, juce::ApplicationCommandInfo& info)
{
    // Flags of 0 mean active and unticked, and setInfo() overwrites the flags already there, so a
    // target sets its own state after describe(), as ContentCommands does. Names go through
    // fromUTF8 because some hold non-ASCII bytes; a description is converted as a plain char
    // string and has to stay ASCII.
    info.setInfo (juce::String::fromUTF8 (command.name), command.description,
                  command.menu == Menu::none ? juce::String ("Shortcuts") : menuTitle (command.menu), 0);

    // addDefaultKeypress() appends, so without the clearing an info described twice would list its
    // keys twice.
    info.defaultKeypresses.clear();
    for (const auto& k : command.keys)
        info.addDefaultKeypress (k.getKeyCode(), k.getModifiers());
}

void registerCommands (juce::ApplicationCommandManager& manager)
{
    for (const auto& command : commandTable())
    {
        juce::ApplicationCommandInfo info (command.id);
        describe (command, info);
        manager.registerCommand (info);
    }
}

// ContentCommands offers JUCE this list in getAllCommands(), so a row's performer decides which
// target is found for its command.
juce::Array<juce::CommandID> commandsPerformedBy (Performer performer)
{
    juce::Array<juce::CommandID> ids;

    for (const auto& command : commandTable())
        if (command.performer == performer)
            ids.add (command.id);

    return ids;
}

juce::String keyText (const KeyPress& k)
{
    const auto mods = k.getModifiers();
    juce::String text;

    if (mods.isCtrlDown())  text << "Ctrl+";
    if (mods.isShiftDown()) text << "Shift+";
    if (mods.isAltDown())   text << "Alt+";

    // JUCE's own name of the key alone ("F5", "escape", "R"), capitalised.
    const auto name = KeyPress (k.getKeyCode()).getTextDescription();
    // Only the first letter changes: "escape" becomes "Escape", "F5" stays as it is.
    return text + name.substring (0, 1).toUpperCase() + name.substring (1);
}

juce::String menuTitle (Menu menu)
{
    switch (menu)
    {
        case Menu::file:   return "File";
        case Menu::device: return "Device";
        case Menu::help:   return "Help";
        case Menu::none:   break;
    }

    // Menu::none ends here with an empty title; describe() tests for it beforehand and uses
    // "Shortcuts" as the category.
    return {};
}

const ProgramDescription& windowDescription()
{
    // Adjacent literals join with nothing between them, so each piece but the last of a text ends
    // in its own space; a comma starts the next paragraph.
    static const ProgramDescription description {
        "configure an Orvek VX40 over its serial port",
        {
            "A window for configuring an Orvek VX40 over a serial port: it reads the "
            "device's phone-number list (phone_numbers.txt) into an editor and writes it "
            "back after a confirmation, writes the device's two gongs (gong.mp3 and "
            "gongR.mp3) from local MP3 files, saves its gong to a local file, and reads "
            "a whole unit into a unit bundle (.vx40unit) or writes a bundle to several "
            "units at once.",
            "Every job opens the chosen port, talks to the device with its AT file "
            "commands at 115200 baud (8N1), closes the port again and shows its outcome "
            "in the status line. The port list follows the serial ports as they come "
            "and go; ports on other machines (ser2net's rfc2217:// and socket://) are "
            "added by their URL.",
            "The program takes no options. vx40ctl(1) does the same jobs from the "
            "command line, for scripts.",
        },
        {
            { "~/.config/Orvek VX40 Configurator/settings.xml",
              "The settings: the last port used, the gong files and folders chosen, the "
              "network ports added and whether gongs are checked after writing "
              "($XDG_CONFIG_HOME instead of ~/.config when it is set)." },
            { "~/.local/state/vx40-configurator/jobs.log",
              "The job log that the window and vx40ctl both keep, one JSON object a line; "
              "past 10 MB it moves to jobs.log.1 ($XDG_STATE_HOME instead of "
              "~/.local/state when it is set). History\xe2\x80\xa6 in the File menu shows it." },
        },
    };

    return description;
}

juce::String keysForAboutBox()
{
    juce::StringArray lines;

    // The test for keys guards front(), which needs at least one. Variants are left out:
    // toggleSecondGong gives one line, for Ctrl+Shift+G, and none for the same key with Alt.
    for (const auto& command : commandTable())
        if (! command.keys.empty())
            lines.add (keyText (command.keys.front()) + ": " + command.whatTheKeyDoes);

    return lines.joinIntoString ("\n");
}

} // namespace vx40::ui
