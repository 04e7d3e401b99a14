// The menu bar and the keys, both made from the one command table: each
// command chosen from its menu and pressed as its key does what its button or
// shortcut does; the menus show the keys and grey out what a running
// transfer would clash with.

#include "WindowBench.h"

#include <app/MainWindow.h>
#include <ui/Commands.h>

#include <algorithm>
#include <optional>

namespace vx40::test
{

using namespace vx40::test::windowbench;

namespace
{
    // Given to the bench as its second argument where a job has to be still running when the test
    // looks at it. The unpaced cases pass 0.
    constexpr uint32_t lineRate = 11520;
    constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
    constexpr int shift = juce::ModifierKeys::shiftModifier;

    /** The program's window, menu bar and all, around the bench's content. */
    struct MenuWindow
    {
        // The callback counts quits instead of ending anything, so a test can quit and go on to
        // look at the window. The bench must outlive this object, so each test declares it first.
        explicit MenuWindow (Bench& b)
            : bench (b), window ("Orvek VX40 Configurator 0.8.0", commands, [this] { ++quits; }, noPorts())
        {
            // The content stays the bench's property. The true makes the window take its size from
            // the content, which the size checks further down rely on.
            window.setContentNonOwned (&bench.content, true);
        }

        // Takes the bench's content out before the window is destroyed. Since it was set as not
        // owned, this detaches it without deleting it.
        ~MenuWindow()   { window.clearContentComponent(); }

        /** The model of the bar the window shows. */
        juce::MenuBarModel* model()
        {
            // Null when the window has no menu bar or one of another type. The first test asserts
            // that it is not null, and the other helpers go on from there.
            auto* bar = dynamic_cast<juce::MenuBarComponent*> (window.getMenuBarComponent());
            return bar != nullptr ? bar->getModel() : nullptr;
        }

        /** The menu as it is made when the operator opens it. */
        juce::PopupMenu open (const juce::String& menuName)
        {
            auto* model = this->model();
            // A name that is not in the bar gives an empty menu, so item() then finds nothing and
            // choose() returns false.
            const auto index = model->getMenuBarNames().indexOf (menuName);
            return index < 0 ? juce::PopupMenu() : model->getMenuForIndex (index, menuName);
        }

        /** The item of that text in that menu, as it shows now. */
        std::optional<juce::PopupMenu::Item> item (const juce::String& menuName, const juce::String& text)
        {
            // Held in a local because the iterator walks this menu's own items. The item found is
            // returned as a copy, so it stays valid after the menu is gone, but its tick and
            // enabled state are those of this moment.
            auto menu = open (menuName);

            // The true makes the search go into submenus as well.
            for (juce::PopupMenu::MenuItemIterator items (menu, true); items.next();)
                if (items.getItem().text == text)
                    return items.getItem();

            return std::nullopt;
        }

        /** Chooses the item as a click on it does: the menu has the item's
            command manager run the command from the message loop, and the
            bar tells its model which item it was. False when the item is not
            there or is greyed out (a click on it does nothing). */
        bool choose (const juce::String& menuName, const juce::String& text)
        {
            // The menu is built anew here, so the enabled state tested next is the current one and
            // not that of an earlier look.
            const auto chosen = item (menuName, text);

            if (! chosen.has_value() || ! chosen->isEnabled || chosen->commandManager == nullptr)
                return false;

            juce::ApplicationCommandTarget::InvocationInfo info (chosen->itemID);
            info.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::fromMenu;
            // The true queues the command instead of running it inside this call. It runs once
            // messages are pumped below, after the model has been told of the choice, so a caller
            // can look at the result as soon as choose() returns.
            chosen->commandManager->invoke (info, true);

            auto* model = this->model();
            model->menuItemSelected (chosen->itemID, model->getMenuBarNames().indexOf (menuName));
            pumpMessages();
            // True says only that an active item was found and its command sent. What the command
            // did is for the caller to check.
            return true;
        }

        /** The key as the window system delivers it: to the focused control, else the window. */
        bool press (const juce::KeyPress& key)
        {
            // A window without a peer gives false, the same as a key that nothing used. Going
            // through the peer tests the whole route of a key, where calling keyPressed on the
            // content would skip the window.
            const auto used = window.getPeer() != nullptr && window.getPeer()->handleKeyPress (key);
            pumpMessages();
            return used;
        }

        Bench& bench;
        // Declared before the window, whose constructor takes a reference to it. Members are
        // destroyed in reverse order, so the manager also outlives the window.
        juce::ApplicationCommandManager commands;
        app::MainWindow window;
        int quits = 0;
    };

    // The modifiers are flags joined with |, or 0 for a plain key such as F5. The text character
    // of 0 leaves the comparison to key code and modifiers, because JUCE lets a 0 there match
    // whatever character the other key press carries.
    juce::KeyPress keyWithMods (int keyCode, int modifiers)
    {
        return juce::KeyPress (keyCode, juce::ModifierKeys (modifiers), 0);
    }

    // Makes a list long enough to keep a paced read busy. Each entry is 7 + 7 + 2 = 16 bytes, so
    // the loop stops after 1875 entries, at exactly 30000 bytes.
    std::string longList()
    {
        std::string list;
        for (int i = 0; list.size() < 30000; ++i)
            list += "+49 40 " + std::to_string (2000000 + i) + "\r\n";
        return list;
    }

    /** Whether the path field's own popup menu shows "Check the gong after writing" ticked. */
    bool pathFieldMenuTicks (ui::GongComponent& panel)
    {
        // The cast is to a reference, so a path field of another type throws and fails the test
        // instead of giving a null to check for.
        auto& field = dynamic_cast<ui::GongPathEditor&> (GongComponentProbe { panel }.path());
        juce::PopupMenu menu;
        // The field fills a local menu that is never shown, so its tick can be read without
        // opening a popup.
        field.addPopupMenuItems (menu, nullptr);

        // Matches by ID and not by text, and looks at the top level only, as the iterator is not
        // told to enter submenus.
        for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
            if (items.getItem().itemID == ui::GongPathEditor::checkAfterWritingItem)
                return items.getItem().isTicked;

        // The false returned below would pass for an unticked item, so the missing item is
        // reported as a failure of its own.
        ADD_FAILURE() << "no check item in the path field's menu";
        return false;
    }

    // Item texts are UTF-8 bytes and must be read with String::fromUTF8, or the ellipsis would not
    // match. An empty key means that the item shows none. The order of the rows matters, as the
    // first test compares it.
    struct MenuRow { const char* menu; const char* item; const char* key; };

    /** The menus as the operator sees them: items in order, each with the key it shows. */
    const MenuRow menuRows[] = {
        { "File",   "History\xe2\x80\xa6",            "Ctrl+H" },
        { "File",   "Quit",                           "Ctrl+Q" },
        { "Device", "Read list",                      "F5" },
        { "Device", "Write list",                     "Ctrl+S" },
        { "Device", "Write gong",                     "" },
        { "Device", "Write second gong",              "" },
        { "Device", "Save gong\xe2\x80\xa6",          "Ctrl+Shift+Alt+R" },
        { "Device", "Save unit\xe2\x80\xa6",          "" },
        { "Device", "Apply unit\xe2\x80\xa6",         "" },
        { "Device", "Save as unit bundle\xe2\x80\xa6", "" },
        { "Device", "Refresh ports",                  "" },
        { "Device", "Add network port\xe2\x80\xa6", "" },
        { "Device", "Remove network port",            "" },
        { "Device", "Check gongs after writing",      "" },
        { "Help",   "About",                          "F1" },
    };
}

// Flattens the three menus into one list of texts and compares it whole with menuRows, so a
// missing, added, renamed or moved item fails, and so does a changed key.
TEST (Menus, ListTheirCommandsInOrderWithTheirKeysAndNoHiddenShortcut)
{
    Bench bench;
    MenuWindow around (bench);

    ASSERT_NE (around.model(), nullptr);
    EXPECT_EQ (around.model()->getMenuBarNames(), juce::StringArray ({ "File", "Device", "Help" }));

    std::vector<std::string> keys;

    for (const auto* menuName : { "File", "Device", "Help" })
    {
        auto menu = around.open (menuName);

        for (juce::PopupMenu::MenuItemIterator items (menu, true); items.next();)
        {
            const auto& item = items.getItem();
            // Separators carry no command and have no row in menuRows.
            if (item.isSeparator)
                continue;

            EXPECT_EQ (item.commandManager, &around.commands) << item.text << ": a command item, greyed out with its command";
            // The item's ID is the command's ID, which ties each menu entry back to the command
            // table.
            EXPECT_NE (ui::findCommand (item.itemID), nullptr) << item.text;
            // Gives "Quit | Ctrl+Q", or "Write gong | " with nothing after the bar for an item
            // without a key. The expected rows are joined in the same way.
            keys.push_back ((item.text + " | " + item.shortcutKeyDescription).toStdString());
        }
    }

    std::vector<std::string> expected;
    for (const auto& row : menuRows)
        expected.push_back ((juce::String::fromUTF8 (row.item) + " | " + row.key).toStdString());

    EXPECT_EQ (keys, expected);

    // The shortcuts that only show or hide a control, and Escape, are in the
    // table (and the About box) but in no menu.
    for (const auto id : { ui::toggleFileNameField, ui::toggleSecondGong, ui::stopTransfer })
    {
        const auto* command = ui::findCommand (id);
        // An assertion and not an expectation, because the lines below go through this pointer.
        ASSERT_NE (command, nullptr);
        EXPECT_EQ (command->menu, ui::Menu::none) << command->name;
        // Looks for the first of the command's keys only, and needs the command to have at least
        // one.
        EXPECT_TRUE (ui::keysForAboutBox().contains (ui::keyText (command->keys.front()))) << command->name;
    }
}

// Runs each row of the table up to twice, once from the menu and once from the key, and holds both
// to the same check. A new command needs one row here, plus one in menuRows if a menu shows it.
TEST (Menus, EachCommandFromItsMenuAndFromItsKeyDoesWhatItsButtonOrShortcutDoes)
{
    using Step = std::function<void (Bench&, MenuWindow&)>;

    // One command with the ways to give it. The last two members have defaults, so most rows leave
    // them out, but a row that sets the ports must spell out the pacing before them.
    struct Case
    {
        const char* name;
        const char* menu;                // null: a key only
        const char* item;
        // Empty for a command that has no key, which is then tried from the menu only.
        std::optional<juce::KeyPress> key;
        // Runs once the window is up and before the command is given. Steps return void, so an
        // ASSERT inside one leaves that step only: after a failed preparation the command is still
        // given and checked.
        Step prepare;
        Step check;                      // after the command was given
        bool paced = false;              // the device at the line's rate, for a job still running when looked at
        PortsAtStart ports = theDeviceAlone;   // what the window lists when it starts
    };

    const Step nothing = [] (Bench&, MenuWindow&) {};

    const Case cases[] = {
        { "history", "File", "History\xe2\x80\xa6", keyWithMods ('H', ctrl), nothing,
          [] (Bench& b, MenuWindow&)
          {
              ASSERT_NE (b.probe.history(), nullptr) << "the job history shows";
              // Escape goes straight to the history window, as press() would send it to the main
              // window. The cast reaches keyPressed through Component, where it is public.
              EXPECT_TRUE (static_cast<juce::Component*> (b.probe.historyWindow())->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
              pumpMessages();
          } },
        { "quit", "File", "Quit", keyWithMods ('Q', ctrl),
          [] (Bench& b, MenuWindow&) { b.probe.phoneNumbers().setText ({}); },   // nothing that quitting would lose
          [] (Bench&, MenuWindow& w)
          {
              // Exactly one call of the callback, and no question first, because the preparation
              // emptied the editor.
              EXPECT_EQ (w.quits, 1);
              EXPECT_EQ (showingAlert(), nullptr);
          } },
        { "read list", "Device", "Read list", keyWithMods (juce::KeyPress::F5Key, 0), nothing,
          [] (Bench& b, MenuWindow&)
          {
              waitForJob (b.content);
              EXPECT_EQ (b.probe.statusText(), "Ready");
              EXPECT_EQ (b.probe.phoneNumbers().getText(), deviceListInEditor);
          } },
        { "write list", "Device", "Write list", keyWithMods ('S', ctrl), nothing,
          [] (Bench& b, MenuWindow&)
          {
              // The command itself only asks. The job starts with the Yes, so the device's file is
              // looked at after that answer and the wait.
              auto* question = showingAlert();
              ASSERT_NE (question, nullptr);
              EXPECT_EQ (question->getName(), "Confirm Overwrite");
              ASSERT_TRUE (answerAlert ("Yes"));
              waitForJob (b.content);
              EXPECT_EQ (b.probe.statusText(), "File written");
              EXPECT_EQ (b.device.file ("phone_numbers.txt"), editorBefore.toStdString());
          } },
        { "write gong", "Device", "Write gong", std::nullopt,
          [] (Bench& b, MenuWindow&) { GongComponentProbe { b.probe.gong() }.path().setText (b.localGong.getFullPathName()); },
          [] (Bench& b, MenuWindow&)
          {
              // The chosen file is checked before the question appears, so looking for the alert
              // without this wait could find none.
              ASSERT_TRUE (waitForFileCheck (b.probe.gong()));
              auto* question = showingAlert();
              ASSERT_NE (question, nullptr);
              // "gongR.mp3 on" does not contain this text, so a question about the second gong's
              // file would fail here.
              EXPECT_TRUE (alertMessage (*question).contains ("gong.mp3 on")) << alertMessage (*question);
              ASSERT_TRUE (answerAlert ("Yes"));
              waitForJob (b.content);
              EXPECT_EQ (b.probe.statusText(), "Gong file written");
              EXPECT_EQ (b.device.file ("gong.mp3"), localGongBytes());
              EXPECT_FALSE (b.device.hasFile ("gongR.mp3"));
          } },
        { "write second gong", "Device", "Write second gong", std::nullopt,
          [] (Bench& b, MenuWindow&)
          {
              // Shows the second panel first, since its menu item is greyed out while the panel is
              // hidden.
              ASSERT_TRUE (b.content.keyPressed (keyWithMods ('G', ctrl | shift)));
              GongComponentProbe { b.probe.gongR() }.path().setText (b.localGong.getFullPathName());
          },
          [] (Bench& b, MenuWindow&)
          {
              ASSERT_TRUE (waitForFileCheck (b.probe.gongR()));
              auto* question = showingAlert();
              ASSERT_NE (question, nullptr);
              EXPECT_TRUE (alertMessage (*question).contains ("gongR.mp3 on")) << alertMessage (*question);
              ASSERT_TRUE (answerAlert ("Yes"));
              waitForJob (b.content);
              EXPECT_EQ (b.probe.statusText(), "Gong file written");
              EXPECT_EQ (b.device.file ("gongR.mp3"), localGongBytes());
          } },
        { "save gong", "Device", "Save gong\xe2\x80\xa6", keyWithMods ('R', ctrlShiftAlt), nothing,
          [] (Bench& b, MenuWindow&)
          {
              // No question comes before this job, unlike the writes. The file saved must match
              // the device's own gong byte for byte.
              waitForJob (b.content);
              EXPECT_TRUE (b.probe.statusText().startsWith ("Gong file saved")) << b.probe.statusText();
              EXPECT_EQ (fileBytes (b.saveTarget), b.device.file ("gong.mp3"));
          } },
        { "refresh ports", "Device", "Refresh ports", std::nullopt,
          [] (Bench& b, MenuWindow&)
          {
              ASSERT_EQ (b.probe.ports().getNumItems(), 1);
              // A VX40 is plugged in: the serial port, listed alone and taken
              // only for being first, gives way to its AT port.
              b.ports = namedPorts ({ { L"VX40 AT PORT (ttyUSB0)", L"/dev/ttyUSB0" }, { L"Serial Port (ttyS0)", L"/dev/ttyS0" } });
              ASSERT_EQ (b.probe.ports().getNumItems(), 1) << "listed again only when asked";
          },
          [] (Bench& b, MenuWindow&)
          {
              EXPECT_EQ (b.probe.ports().getNumItems(), 2);
              EXPECT_EQ (b.probe.selectedPort(), L"/dev/ttyUSB0");
          }, false, portsAtStart (namedPorts ({ { L"Serial Port (ttyS0)", L"/dev/ttyS0" } })) },
        { "add network port", "Device", "Add network port\xe2\x80\xa6", std::nullopt, nothing,
          [] (Bench& b, MenuWindow&)
          {
              // The command returns with the dialog still open, so the dialog is found as the
              // current modal component. Either cast gives null if something else is showing,
              // which the assertions catch.
              auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
              ASSERT_NE (window, nullptr);
              EXPECT_EQ (window->getName(), "Add Network Port");
              auto* dialog = dynamic_cast<ui::NetworkPortDialog*> (window->getContentComponent());
              ASSERT_NE (dialog, nullptr);
              NetworkPortDialogProbe probe { *dialog };
              probe.url().setText ("socket://127.0.0.1:4001", false);
              // triggerClick only posts the click, so the button acts when the messages are pumped
              // on the next line.
              probe.add().triggerClick();
              pumpMessages();
              EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "a URL taken closes the dialog";
              EXPECT_EQ (b.probe.selectedPort(), L"socket://127.0.0.1:4001");
              EXPECT_EQ (b.probe.ports().getText(), "socket://127.0.0.1:4001") << "by its URL, scheme and all";

              // The settings outlive this window: later ones list no port of this test's.
              EXPECT_TRUE (b.probe.portSelector().removeChosenNetworkPort());
          } },
        { "remove network port", "Device", "Remove network port", std::nullopt,
          [] (Bench& b, MenuWindow& around)
          {
              EXPECT_FALSE (around.item ("Device", "Remove network port")->isEnabled) << "a local port is chosen";
              // An empty string back means that the URL was taken. Adding the port also chooses
              // it, which is what turns the menu item active.
              ASSERT_EQ (b.probe.portSelector().addNetworkPort (L"rfc2217://127.0.0.1:4002"), "");
              EXPECT_TRUE (around.item ("Device", "Remove network port")->isEnabled);
              ASSERT_EQ (b.probe.selectedPort(), L"rfc2217://127.0.0.1:4002");
          },
          [] (Bench& b, MenuWindow&)
          {
              // Checks the list of network ports itself and not only the selection, so a port that
              // was merely deselected would fail.
              EXPECT_EQ (b.probe.portSelector().networkPorts(), std::vector<std::wstring> {});
              EXPECT_FALSE (b.probe.portSelector().chosenIsNetworkPort()) << "the list picks anew";
              EXPECT_EQ (b.probe.ports().getText(), "VX40 AT PORT (virtual)");
          } },
        { "about", "Help", "About", keyWithMods (juce::KeyPress::F1Key, 0), nothing,
          [] (Bench& b, MenuWindow&)
          {
              auto* box = showingAlert();
              ASSERT_NE (box, nullptr);
              EXPECT_EQ (box->getName(), "About Orvek VX40 Configurator");
              EXPECT_TRUE (alertMessage (*box).contains ("Ctrl+Shift+Alt+R: save the device's gong.mp3")) << alertMessage (*box);
              ASSERT_TRUE (answerAlert ("OK"));
              // Opening the box must not send the device a single command.
              EXPECT_TRUE (b.device.commands().empty());
          } },
        { "stop the transfer", nullptr, nullptr, juce::KeyPress (juce::KeyPress::escapeKey),
          [] (Bench& b, MenuWindow&)
          {
              // The long list together with the pacing set at the end of this row keeps the read
              // going until Escape arrives. The file has to be in place before the job starts.
              b.device.putFile ("phone_numbers.txt", longList());
              b.start (Job::read);
              ASSERT_TRUE (b.content.isTransferRunning());
          },
          [] (Bench& b, MenuWindow&)
          {
              // Cancelling has two stages. The status changes at once on Escape, and says
              // "Cancelled" only when the job has really ended, so this line must come before the
              // wait.
              EXPECT_TRUE (b.probe.statusText().startsWith ("Cancelling")) << b.probe.statusText();
              waitForJob (b.content);
              EXPECT_TRUE (b.probe.statusText().startsWith ("Cancelled")) << b.probe.statusText();
              EXPECT_EQ (b.probe.phoneNumbers().getText(), editorBefore) << "nothing half-read in the editor";
          }, true },
        { "device file name field", nullptr, nullptr, keyWithMods ('N', ctrl | shift), nothing,
          [] (Bench& b, MenuWindow&) { EXPECT_TRUE (b.probe.fileName().isVisible()); } },
        { "device file name field, Alt held too", nullptr, nullptr, keyWithMods ('N', ctrlShiftAlt), nothing,
          [] (Bench& b, MenuWindow&) { EXPECT_TRUE (b.probe.fileName().isVisible()); } },
        { "second gong panel", nullptr, nullptr, keyWithMods ('G', ctrl | shift), nothing,
          [] (Bench& b, MenuWindow& w)
          {
              EXPECT_TRUE (b.probe.gongR().isVisible());
              // The last test finds the window 444 high without this row, so the row adds 24: 444
              // + 24 = 468.
              EXPECT_EQ (w.window.getHeight(), 468) << "menu bar, content and the second gong's row";
          } },
        { "second gong panel, Alt held too", nullptr, nullptr, keyWithMods ('G', ctrlShiftAlt), nothing,
          [] (Bench& b, MenuWindow&) { EXPECT_TRUE (b.probe.gongR().isVisible()); } },
    };

    for (const auto& c : cases)
    {
        for (const bool fromMenu : { true, false })
        {
            // Skips the way that a case does not have. "write gong" has no key and runs from the
            // menu only, "stop the transfer" has no menu and runs from its key only, and "quit"
            // runs both ways.
            if (fromMenu ? c.menu == nullptr : ! c.key.has_value())
                continue;

            // The key is read only on the branch for keys, where the test above has made sure that
            // there is one.
            SCOPED_TRACE (juce::String (c.name) + (fromMenu ? ", from the menu" : ", from its key " + c.key->getTextDescription()));
            // A new bench and window for each run, so that what the menu run changed in the
            // editor, on the device or in the panels cannot make the key run pass.
            Bench bench (Fault::none, c.paced ? lineRate : 0, c.ports);
            MenuWindow around (bench);
            c.prepare (bench, around);

            // An item that is missing or greyed out ends the whole test, as there is nothing to
            // check. A key that was not used is only noted, and the check still runs.
            if (fromMenu)
                ASSERT_TRUE (around.choose (c.menu, juce::String::fromUTF8 (c.item))) << "the item is there and active";
            else
                EXPECT_TRUE (around.press (*c.key));

            c.check (bench, around);
            EXPECT_EQ (showingAlert(), nullptr) << "a question left open";
        }
    }
}

// Turns the setting from the menu and from a path field, and after each turn compares the places
// that show it. It ends on the value it found, because the setting outlasts the window.
TEST (Menus, TheGongCheckIsOneSettingTickedInTheMenuAndInThePathFields)
{
    Bench bench;
    MenuWindow around (bench);
    // Fetches the item anew on each call, because a copy kept from before would go on showing the
    // old tick.
    const auto item = [&] { return around.item ("Device", "Check gongs after writing"); };
    ASSERT_TRUE (item().has_value());
    // The test cannot assume a starting value, so it works relative to this one. If it is off, the
    // loop below expects on and then off.
    const auto before = item()->isTicked;   // the settings of earlier tests' windows

    for (const bool expected : { ! before, before })
    {
        SCOPED_TRACE (expected ? "turned on" : "turned off");
        ASSERT_TRUE (around.choose ("Device", "Check gongs after writing"));
        EXPECT_EQ (item()->isTicked, expected);
        EXPECT_EQ (bench.probe.gong().checksAfterWriting(), expected);
        EXPECT_EQ (bench.probe.gongR().checksAfterWriting(), expected);
        EXPECT_EQ (pathFieldMenuTicks (bench.probe.gong()), expected);
        EXPECT_EQ (pathFieldMenuTicks (bench.probe.gongR()), expected);
    }

    // Turned in a path field's popup menu, the Device menu follows.
    auto& field = dynamic_cast<ui::GongPathEditor&> (GongComponentProbe { bench.probe.gongR() }.path());
    // Passes the field the ID that its menu would give back on a click. The action is taken in the
    // second panel and looked for in the first, so a setting kept per panel would fail.
    field.performPopupMenuAction (ui::GongPathEditor::checkAfterWritingItem);
    EXPECT_EQ (item()->isTicked, ! before);
    EXPECT_EQ (pathFieldMenuTicks (bench.probe.gong()), ! before);
    // Turned a second time to leave the setting as it was found.
    field.performPopupMenuAction (ui::GongPathEditor::checkAfterWritingItem);
    EXPECT_EQ (item()->isTicked, before);
}

// Takes each job through before, during and after. The menus are compared at each stage, and the
// device's command log shows whether a second job got through.
TEST (Menus, WhatWouldStartAnotherTransferIsGreyedOutWhileOneRunsAndComesBack)
{
    // What stays active meanwhile: nothing of it touches the port.
    const juce::StringArray activeDuringAJob { juce::String::fromUTF8 ("History\xe2\x80\xa6"), "Quit", "Check gongs after writing", "About" };

    for (const auto job : { Job::read, Job::gongWrite, Job::save })
    {
        SCOPED_TRACE ((int) job);
        Bench bench (Fault::none, lineRate);
        // The device's files and the local gong are made large, and before the job starts, so that
        // the paced transfer is still running while the menus and keys are tried.
        bench.device.putFile ("phone_numbers.txt", longList());
        bench.device.putFile ("gong.mp3", mp3TestData (48 * 1024, 3));
        const auto gong = mp3TestData (48 * 1024, 11);
        bench.localGong.replaceWithData (gong.data(), gong.size());
        MenuWindow around (bench);
        ASSERT_TRUE (bench.content.keyPressed (keyWithMods ('G', ctrl | shift)));   // "Write second gong" can act

        // Builds the menu anew for each row, so the states are those of the moment of the call. An
        // ASSERT in here leaves the lambda only, and the test goes on.
        const auto expectItems = [&] (bool running)
        {
            for (const auto& row : menuRows)
            {
                const auto text = juce::String::fromUTF8 (row.item);

                // Active only while a network port is chosen, which no job
                // here runs on: see the command's own case.
                if (text == "Remove network port")
                    continue;

                const auto item = around.item (row.menu, text);
                ASSERT_TRUE (item.has_value()) << text;
                // During a job "Write list" must be greyed out and "Quit" active. With no job
                // running, every row that gets here must be active.
                EXPECT_EQ (item->isEnabled, ! running || activeDuringAJob.contains (text)) << text << (running ? " during the job" : " after it");
            }
        };

        // Shows that the items are active beforehand, so that greying out later can only come from
        // the job.
        expectItems (false);
        bench.start (job);
        // Without a running job the checks that follow would prove nothing, so the test stops here
        // if it has already ended.
        ASSERT_TRUE (bench.content.isTransferRunning());
        expectItems (true);

        // Greyed out means it does nothing, also when given as a command or a key.
        for (const auto id : { ui::readList, ui::writeList, ui::writeGong, ui::writeSecondGong, ui::saveGong, ui::refreshPorts })
            EXPECT_FALSE (around.commands.invoke (juce::ApplicationCommandTarget::InvocationInfo (id), false)) << ui::findCommand (id)->name;
        // Whether the key counts as used is left open. What matters is that no question appears
        // and that the log below shows no further open.
        around.press (keyWithMods (juce::KeyPress::F5Key, 0));
        around.press (keyWithMods ('R', ctrlShiftAlt));
        EXPECT_EQ (showingAlert(), nullptr) << "no question for a second job";

        waitForJob (bench.content);
        pumpMessages();
        EXPECT_FALSE (bench.content.isTransferRunning()) << "no second job started";
        const auto log = bench.device.commands();
        // rfind with position 0 can match only at the very start, which makes it a test for the
        // prefix.
        const auto opens = std::count_if (log.begin(), log.end(),
                                          [] (const std::string& c) { return c.rfind ("AT+FSOPEN=", 0) == 0; });
        // A gong write with the check turned on opens the file a second time to read it back, so 2
        // opens are right there and 1 in the other cases. The setting is read and not assumed, as
        // it comes from the saved settings.
        const auto readBack = job == Job::gongWrite && bench.probe.gong().checksAfterWriting();
        EXPECT_EQ (opens, readBack ? 2 : 1) << "the job's own open only";
        EXPECT_FALSE (bench.probe.statusText().startsWith ("ERROR")) << bench.probe.statusText();
        expectItems (false);
    }
}

TEST (Menus, WriteSecondGongActsOnlyWhileItsPanelShows)
{
    Bench bench;
    MenuWindow around (bench);
    // With a file already chosen, the hidden panel is the one reason left for the item to be
    // greyed out.
    GongComponentProbe { bench.probe.gongR() }.path().setText (bench.localGong.getFullPathName());

    ASSERT_FALSE (bench.probe.gongR().isVisible());
    EXPECT_FALSE (around.item ("Device", "Write second gong")->isEnabled);
    EXPECT_FALSE (around.choose ("Device", "Write second gong"));
    // Lets a command that was queued in spite of this run now, so that its question would be seen.
    pumpMessages();
    EXPECT_EQ (showingAlert(), nullptr) << "no question about a file nobody sees";

    // The same key shows the panel and hides it again, and the item must follow both times.
    ASSERT_TRUE (around.press (keyWithMods ('G', ctrl | shift)));
    EXPECT_TRUE (around.item ("Device", "Write second gong")->isEnabled);

    ASSERT_TRUE (around.press (keyWithMods ('G', ctrl | shift)));
    EXPECT_FALSE (around.item ("Device", "Write second gong")->isEnabled);
}

namespace
{
    /** The contrast of the bar's names as drawn: the bar's colour where no
        name is, against the pixel of the first name ("File") that stands
        out from it most. */
    double menuNameContrast (app::MainWindow& window)
    {
        auto* bar = window.getMenuBarComponent();
        // Takes the bar's area only, at scale 1, so pixel (0, 0) is the bar's top left corner and
        // the coordinates below are those of the bar.
        const auto image = window.createComponentSnapshot (bar->getBounds(), true, 1.0f);

        // The lightest part of the bar's gradient is the least contrast for light names.
        auto background = image.getPixelAt (image.getWidth() - 4, 3);
        // Samples one column near the right end, away from the names, and leaves out three rows at
        // the top and bottom to keep clear of the bar's edges.
        for (int y = 3; y < image.getHeight() - 3; ++y)
            if (luminance (image.getPixelAt (image.getWidth() - 4, y)) > luminance (background))
                background = image.getPixelAt (image.getWidth() - 4, y);

        // Starts from 1 to one, the ratio of a colour to itself. The largest value is kept because
        // the smoothed edges of letters blend into the bar and would give too low a contrast.
        double best = 1.0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < 40; ++x)
                best = juce::jmax (best, contrast (image.getPixelAt (x, y), background));

        return best;
    }
}

TEST (Menus, TheBarsNamesStandOutFromItByAtLeastFourAndAHalfToOne)
{
    Bench bench;
    MenuWindow around (bench);
    auto* bar = around.window.getMenuBarComponent();
    ASSERT_NE (bar, nullptr);

    // JUCE's DocumentWindow enables and disables its bar as the window becomes active or not.
    // Setting it directly gives both looks without depending on which window has the focus.
    bar->setEnabled (true);
    EXPECT_GE (menuNameContrast (around.window), 4.5) << "the window active";

    // The bar of a window that is not the active one draws its names half see-through.
    bar->setEnabled (false);
    EXPECT_GE (menuNameContrast (around.window), 4.5) << "the window not active";
}

// Fixes the layout in pixels: the bar from 0 to 24 and the content's 420 right below it make 444.
// A changed bar height breaks this and the 468 expected for the second gong's panel.
TEST (Menus, TheContentKeepsItsPlaceAndSizeBelowTheBar)
{
    Bench bench;
    MenuWindow around (bench);

    EXPECT_EQ (around.window.getLocalBounds(), juce::Rectangle<int> (0, 0, 640, 444));
    EXPECT_EQ (bench.content.getBounds(), juce::Rectangle<int> (0, app::MainWindow::menuBarHeight, 640, 420));
    EXPECT_EQ (around.window.getName(), "Orvek VX40 Configurator 0.8.0");

    auto* bar = around.window.getMenuBarComponent();
    ASSERT_NE (bar, nullptr);
    EXPECT_EQ (bar->getBounds(), juce::Rectangle<int> (0, 0, 640, app::MainWindow::menuBarHeight));
}

} // namespace vx40::test
