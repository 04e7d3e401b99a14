#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vx40::ui
{

/**
    Every command of the configurator's window, in one table: its name in the
    menus, the menu it is in (or none), what it does, and its keys. The
    window's key handling, its menu bar and the About box's list of keys are
    all made from this table, so that a key, a menu item and the line that
    explains them cannot disagree.

    A new command is a row here (Commands.cpp) and a branch in the perform()
    of whoever carries it out: the window content, or the window around it
    for what only the window can do (quitting).
*/
enum CommandId : juce::CommandID
{
    // Away from JUCE's StandardApplicationCommandIDs (0x1001...), which
    // JUCEApplication would otherwise answer itself.
    showHistory = 0x2001,
    quit,
    readList,
    writeList,
    writeGong,
    writeSecondGong,
    saveGong,
    saveUnit,
    applyUnit,
    saveWindowAsUnit,
    refreshPorts,
    addNetworkPort,
    removeNetworkPort,
    checkGongsAfterWriting,
    showAbout,
    stopTransfer,
    toggleFileNameField,
    toggleSecondGong,
};

/** The menus of the menu bar, in their order there; `none` for a command
    that only has keys (the technicians' shortcuts, Escape). */
enum class Menu { file, device, help, none };

/** Who carries a command out. */
enum class Performer
{
    content,   // the window content (its ContentCommands): everything about the device and the panels
    window,    // the window around it: quitting, which ends more than the content
};

/** A key that arrives while its command is greyed out: taken, as a click on a
    greyed-out button is, or passed on to the controls around. */
enum class WhileGreyed { keyTaken, keyPassedOn };

struct Command
{
    CommandId id;
    Menu menu;
    int group;                          // a separator goes between two groups of one menu
    const char* name;                   // the menu item's text, UTF-8
    const char* description;
    std::vector<juce::KeyPress> keys;   // the first is the one shown; the others are variants
    const char* whatTheKeyDoes;         // the About box's line for the key, after "<key>: "
    Performer performer;
    WhileGreyed whileGreyed;
};

/** The table, in the order of the menus and of the About box's keys. */
const std::vector<Command>& commandTable();

/** The row of `id`; null for an id that is not in the table. */
const Command* findCommand (juce::CommandID id);

/** The command whose key `key` is, modifiers matched exactly; null for none.
    On X11 Shift turns a held Alt key into Meta, so that JUCE leaves Alt out of
    a key pressed after Shift: with Shift down and an Alt key held, the key is
    also looked up with Alt. */
const Command* findCommandForKey (const juce::KeyPress& key);

/** Runs the command of `key` through `first` and the targets after it (as
    ApplicationCommandTarget::invoke does, synchronously: a key acts at once).
    True when the key was used: its command ran, or it is greyed out and takes
    its key then. False for a key of no command `first` can reach. */
bool performForKey (juce::ApplicationCommandTarget& first, const juce::KeyPress& key);

/** A command's name, menu (as its category), description and keys. */
void describe (const Command& command, juce::ApplicationCommandInfo& info);

/** Registers every command of the table with `manager`, with its keys. */
void registerCommands (juce::ApplicationCommandManager& manager);

/** The ids of the table's commands that `performer` carries out. */
juce::Array<juce::CommandID> commandsPerformedBy (Performer performer);

/** A key as the menus and the About box spell it: "Ctrl+Shift+Alt+R", "F5", "Escape". */
juce::String keyText (const juce::KeyPress& key);

/** The menu's title in the menu bar ("File", "Device", "Help"). */
juce::String menuTitle (Menu menu);

/** One line a command with keys, in the table's order: "F5: read the list". */
juce::String keysForAboutBox();

/** What the window's manual page, vx40-configurator(1), says besides its menus
    and keys, which it takes from the table above (tools/manual makes it). Kept
    here, beside the table, so that a change to the commands meets it. */
struct ProgramDescription
{
    const char* summary;                   // after "vx40-configurator \-" in NAME
    std::vector<const char*> paragraphs;   // DESCRIPTION, one paragraph each
    struct KeptFile
    {
        const char* path;                  // as the user finds it
        const char* what;
    };
    std::vector<KeptFile> files;           // FILES: what the program keeps between runs
};

const ProgramDescription& windowDescription();

/** True while either Alt key is held, whatever a key press's modifiers say
    (one file per window system: AltKeyLinux.cpp, AltKeyWindows.cpp). */
bool isAltKeyHeld();

} // namespace vx40::ui
