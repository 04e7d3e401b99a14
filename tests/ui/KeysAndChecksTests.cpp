// What the operator gets back and is spared: a Read that can be undone, a
// gong path that cannot be read refused before any question, the window's
// keys, Browse's first folder, where the settings live, and questions that
// stay inside the window.

#include "WindowBench.h"

#include "ScopedEnvironment.h"

#include <app/MainWindow.h>
#include <ui/Settings.h>

#include <sys/stat.h>
#include <unistd.h>

namespace vx40::test
{

using namespace vx40::test::windowbench;

namespace
{
    // Bytes a second: 115200 baud with ten bits on the line for each byte gives 11520. A Bench
    // built with this rate keeps a job going long enough to be observed: 30000 bytes need about
    // 2.6 s.
    constexpr uint32_t lineRate = 11520;
    // Kept as a plain int so that the case tables can combine it with shift or alt and store the
    // result in an int field.
    constexpr int ctrl = juce::ModifierKeys::ctrlModifier;

    /** Types `text` into `editor` key by key, as the keyboard would. The
        messages of what came before are delivered first, as between two key
        presses: the text the bench put in is announced asynchronously, and
        the editor takes that text again when the announcement arrives. */
    void type (juce::TextEditor& editor, const juce::String& text)
    {
        pumpMessages();

        for (auto c : text)
        {
            // A line feed has to arrive as the Return key. Any other character goes in as key code
            // and as text character, and it is the text character that the editor inserts.
            const auto key = c == '\n' ? juce::KeyPress (juce::KeyPress::returnKey)
                                       : juce::KeyPress ((int) c, juce::ModifierKeys(), c);
            // A failed ASSERT in a helper leaves only the helper, not the test that called it. The
            // caller goes on with half-typed text, so a test that depends on the typing should
            // check the editor's text itself.
            ASSERT_TRUE (editor.keyPressed (key)) << (char) c;
        }
    }

    void pressUndo (juce::TextEditor& editor)
    {
        // The command modifier is Ctrl on Linux and Windows and Cmd on macOS. The return value is
        // dropped because the callers judge the undo by the text it leaves.
        editor.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
    }

    /** The program's window around the bench's content; quitting counts. */
    struct WindowAround
    {
        explicit WindowAround (Bench& b)
            : bench (b), window ("Orvek VX40 Configurator 0.8.0", commands, [this] { ++quits; }, noPorts())
        {
            // The bench keeps ownership of its content; the window only shows it and, through the
            // second argument, takes its size from it.
            window.setContentNonOwned (&bench.content, true);
        }

        // The content has to leave the window before the window is destroyed, because it belongs
        // to the bench. The bench must therefore be declared before this object, so that it is
        // destroyed after it.
        ~WindowAround()   { window.clearContentComponent(); }

        Bench& bench;
        // Declared before the window, which is constructed with a reference to it; swapping the
        // two members would hand the window an object that does not exist yet.
        juce::ApplicationCommandManager commands;
        app::MainWindow window;
        // Set to zero only after the window has been constructed, so a quit counted during that
        // construction would be lost.
        int quits = 0;
    };

    /** A list long enough that a paced read or write is still running when looked at. */
    std::string longList()
    {
        std::string list;
        // The size ends the loop, not the counter. Each line is 16 bytes (7 of prefix, 7 digits,
        // CR and LF), so it stops after 1875 different numbers at exactly 30000 bytes.
        for (int i = 0; list.size() < 30000; ++i)
            list += "+49 40 " + std::to_string (2000000 + i) + "\r\n";
        return list;
    }

    // Wrapping turns blanks into line breaks, so a shown text and its source compare equal only
    // with both removed. Apply it to both sides of a comparison.
    juce::String withoutBlanks (const juce::String& s)   { return s.removeCharacters (" \n"); }

    int count (const std::vector<std::string>& commands, const std::string& prefix)
    {
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // test for the prefix that does not scan the rest of the command.
        return (int) std::count_if (commands.begin(), commands.end(),
                                    [&] (const std::string& c) { return c.rfind (prefix, 0) == 0; });
    }
}

//==============================================================================
TEST (UndoableRead, AnEditBroughtBackAfterAReadIsWhatIsWritten)
{
    Bench bench;
    auto& editor = bench.probe.phoneNumbers();
    editor.moveCaretToEnd();
    type (editor, "\n+49 30 9999999");
    const auto edited = editor.getText();
    // Stops here if type() gave up early; otherwise the undo below would be compared with an edit
    // that was never complete.
    ASSERT_EQ (edited, editorBefore + "\n+49 30 9999999");

    bench.run (Job::read);
    ASSERT_EQ (editor.getText(), deviceListInEditor);

    // The read has to be an undo step apart from the typing before it. Were the two merged, this
    // one undo would take the typed number away as well.
    pressUndo (editor);
    EXPECT_EQ (editor.getText(), edited) << "one Ctrl+Z brings back the text with the edit";

    bench.run (Job::writeYes);
    EXPECT_EQ (bench.probe.statusText(), "File written");
    // The list goes out with the editor's own line ends: the typed line feed is expected in the
    // file as it is, not as CR LF, although a list read from the device may use CR LF.
    EXPECT_EQ (bench.device.file ("phone_numbers.txt"), edited.toStdString());
}

TEST (UndoableRead, AFailedReadIsNoStepAndTwoReadsAreTwo)
{
    {
        SCOPED_TRACE ("failed read");
        // The only port on offer is a path with no device behind it, so the read fails before
        // there is any text to put into the editor.
        Bench bench (Fault::none, 0, portsAtStart ({ namedPort (L"Gone (ttyUSB9)", L"/dev/ttyUSB-unplugged") }));
        auto& editor = bench.probe.phoneNumbers();

        bench.run (Job::read);
        EXPECT_EQ (bench.probe.statusText(), "[ERROR]:Specified port does not exist");
        EXPECT_EQ (editor.getText(), editorBefore);
        // Calls undo() directly because its result tells whether there was a step at all. False
        // also shows that the text the bench put in at the start does not count as one.
        EXPECT_FALSE (editor.undo()) << "nothing was replaced, so there is nothing to undo";
        EXPECT_EQ (editor.getText(), editorBefore);
    }
    {
        SCOPED_TRACE ("two reads");
        Bench bench;
        auto& editor = bench.probe.phoneNumbers();
        editor.moveCaretToEnd();
        type (editor, "\n+49 30 1111111");
        const auto edited = editor.getText();

        bench.run (Job::read);
        const std::string secondList = "+49 69 2222222\r\n";
        // The device's list is changed between the reads so that the three states of the editor
        // differ; with equal lists an undo that did nothing would go unnoticed.
        bench.device.putFile ("phone_numbers.txt", secondList);
        bench.run (Job::read);
        ASSERT_EQ (editor.getText(), "+49 69 2222222\n");

        // The steps come back in reverse order: second read, first read, typing. The typed line is
        // 15 key presses but is expected to go in a single undo.
        pressUndo (editor);
        EXPECT_EQ (editor.getText(), deviceListInEditor) << "the first undo takes back the second read";
        pressUndo (editor);
        EXPECT_EQ (editor.getText(), edited) << "the second takes back the first";
        pressUndo (editor);
        EXPECT_EQ (editor.getText(), editorBefore) << "then the typing";
    }
}

TEST (UndoableRead, ALargeListReadIsOneStepBack)
{
    // 64 KB: the undo step holds the whole text the read replaced, and gives it back whole.
    Bench bench;
    std::string list;
    // Each line is 16 bytes, so the loop ends after 4096 lines at exactly 65536 bytes.
    for (int i = 0; list.size() < 64 * 1024; ++i)
        list += "+49 30 " + std::to_string (3000000 + i) + "\r\n";
    bench.device.putFile ("phone_numbers.txt", list);

    auto& editor = bench.probe.phoneNumbers();
    editor.moveCaretToEnd();
    type (editor, "\n+49 30 5555555");
    const auto edited = editor.getText();

    bench.run (Job::read);
    ASSERT_EQ (bench.probe.statusText(), "Ready");
    // The read turns CR LF into a line feed and leaves one at the end. Here that is 4096 lines of
    // 14 characters plus 4096 line feeds, 61440 in all: trim() drops the last line end and the
    // added 1 puts it back.
    ASSERT_EQ (editor.getText().length(), juce::String (list).trim().replace ("\r\n", "\n").length() + 1);

    pressUndo (editor);
    EXPECT_EQ (editor.getText(), edited);
}

//==============================================================================
TEST (GongChecks, APathThatCannotBeReadIsRefusedWithoutAQuestion)
{
    struct Case
    {
        const char* what;
        // Called once for each new bench, since the paths lie beside that bench's own gong file
        // and the file or folder has to be made there first.
        std::function<juce::String (Bench&)> path;   // makes the thing, returns the path to write
        bool needsNonRoot;
        // Appended directly to the path, hence the leading blank. The empty path has nothing to
        // follow, so its text starts without one.
        const char* cause;                           // what the status says of the path, after it
    };

    const Case cases[] = {
        { "missing file", [] (Bench& b) { return b.localGong.getSiblingFile ("nothing here.mp3").getFullPathName(); }, false,
          " does not exist" },
        { "folder",
          [] (Bench& b) { auto d = b.localGong.getSiblingFile ("a folder.mp3"); d.createDirectory(); return d.getFullPathName(); }, false,
          " is a folder" },
        { "FIFO",
          [] (Bench& b)
          {
              const auto p = b.localGong.getSiblingFile ("pipe.mp3").getFullPathName();
              // Opening a FIFO for reading blocks until something opens it for writing, and
              // nothing here does, so a check that simply opened the path would hang. EXPECT is
              // used because ASSERT cannot return from a lambda that yields a value.
              EXPECT_EQ (::mkfifo (p.toRawUTF8(), 0600), 0);
              return p;
          }, false, " is not a regular file" },
        { "dangling link",
          [] (Bench& b)
          {
              const auto p = b.localGong.getSiblingFile ("link.mp3").getFullPathName();
              // symlink() takes the target first and the link second. The target is never created,
              // and the status is expected to name the link, which is what the operator entered.
              EXPECT_EQ (::symlink (b.localGong.getSiblingFile ("gone.mp3").getFullPathName().toRawUTF8(), p.toRawUTF8()), 0);
              return p;
          }, false, " does not exist" },
        { "unreadable file",
          [] (Bench& b) { EXPECT_EQ (::chmod (b.localGong.getFullPathName().toRawUTF8(), 0), 0); return b.localGong.getFullPathName(); },
          true, " cannot be read (permission denied)" },
        { "relative path", [] (Bench&) { return juce::String ("gong.mp3"); }, false, " is not a full path" },
        { "empty path", [] (Bench&) { return juce::String(); }, false, "no file was named" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.needsNonRoot && ::geteuid() == 0)
            continue;   // root reads whatever the mode says

        for (auto second : { false, true })
        {
            Bench bench;
            auto& panel = second ? bench.probe.gongR() : bench.probe.gong();
            GongComponentProbe gong { panel };
            // Taken before the attempt, so that the comparison at the end shows the device's file
            // was not touched. Both gong panels go through every case.
            const auto deviceGong = bench.device.file (second ? "gongR.mp3" : "gong.mp3");

            const auto path = c.path (bench);
            gong.path().setText (path);
            gong.write().triggerClick();

            // Says what is wrong with which file, once.
            EXPECT_EQ (showingAlert(), nullptr) << "no question";
            // For the relative path this reads "ERROR: couldn't read gong file: gong.mp3 is not a
            // full path", for the empty one "ERROR: couldn't read gong file: no file was named".
            EXPECT_EQ (bench.probe.statusText(), "ERROR: couldn't read gong file: " + path + c.cause);
            EXPECT_FALSE (bench.content.isTransferRunning());
            // An empty command list means that the refusal came before anything at all was sent to
            // the device, not merely before the gong was opened.
            EXPECT_TRUE (bench.device.commands().empty());
            EXPECT_EQ (bench.device.file (second ? "gongR.mp3" : "gong.mp3"), deviceGong);
        }
    }

    // The same way, a readable file is asked about.
    Bench bench;
    // This counterpart gives the refusals their meaning: if Write never asked about any file,
    // every "no question" check above would pass too.
    GongComponentProbe gong { bench.probe.gong() };
    gong.path().setText (bench.localGong.getFullPathName());
    gong.write().triggerClick();
    // The question about a readable file comes only after the panel's file check, so that has to
    // finish before an alert is looked for.
    ASSERT_TRUE (waitForFileCheck (bench.probe.gong()));
    auto* question = showingAlert();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getName(), "Confirm Overwrite");
    ASSERT_TRUE (answerAlert ("No"));
}

//==============================================================================
TEST (WindowKeys, F5ReadsAndCtrlSWritesAfterTheConfirmation)
{
    Bench bench;

    EXPECT_TRUE (bench.content.keyPressed (juce::KeyPress (juce::KeyPress::F5Key)));
    waitForJob (bench.content);
    EXPECT_EQ (bench.probe.statusText(), "Ready");
    EXPECT_EQ (bench.probe.phoneNumbers().getText(), deviceListInEditor);

    const juce::String mine = "+49 30 7777777\n";
    bench.probe.phoneNumbers().setText (mine);

    // The order matters. "No" comes first and must leave the device's list and the "Ready" of the
    // F5 read in place; after "Yes" both have changed, and the expectations for "No" could no
    // longer hold.
    for (const auto* answer : { "No", "Yes" })
    {
        SCOPED_TRACE (answer);
        EXPECT_TRUE (bench.content.keyPressed (juce::KeyPress ('S', ctrl, 0)));
        auto* question = showingAlert();
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (question->getName(), "Confirm Overwrite");
        EXPECT_EQ (alertMessage (*question), "Are you sure you want to overwrite device configuration?");
        ASSERT_TRUE (answerAlert (answer));
        waitForJob (bench.content);

        EXPECT_EQ (bench.device.file ("phone_numbers.txt"), juce::String (answer) == "Yes" ? mine.toStdString() : deviceList);
        EXPECT_EQ (bench.probe.statusText(), juce::String (answer) == "Yes" ? "File written" : "Ready");
    }
}

// keyPressed() must return false for a combination that is not the window's own, so that the key
// remains available to others. Ctrl+S has to work with either letter case as key code, while an
// added Shift or Alt makes it a different key.
TEST (WindowKeys, OnlyTheirOwnModifiersAndPlainLettersStillType)
{
    // `used` is the expected result of keyPressed(), `asksToWrite` whether a question is showing
    // afterwards. They are separate so that a key which is taken without effect, or acts without
    // being taken, is noticed.
    struct Case { int keyCode; int modifiers; bool used; bool asksToWrite; };

    const Case cases[] = {
        { 'S', ctrl, true, true },
        { 's', ctrl, true, true },
        { 'S', ctrl | juce::ModifierKeys::shiftModifier, false, false },
        { 'S', ctrl | juce::ModifierKeys::altModifier, false, false },
        { 'S', 0, false, false },
        { 'Q', 0, false, false },
        { juce::KeyPress::F5Key, juce::ModifierKeys::shiftModifier, false, false },
        { juce::KeyPress::F1Key, ctrl, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::KeyPress (c.keyCode, juce::ModifierKeys (c.modifiers), 0).getTextDescription());
        Bench bench;
        EXPECT_EQ (bench.content.keyPressed (juce::KeyPress (c.keyCode, juce::ModifierKeys (c.modifiers), 0)), c.used);

        auto* question = showingAlert();
        EXPECT_EQ (question != nullptr, c.asksToWrite);
        // The question is declined, so even the two cases that open it must leave the device
        // without a command.
        if (question != nullptr)
            answerAlert ("No");

        EXPECT_FALSE (bench.content.isTransferRunning());
        EXPECT_TRUE (bench.device.commands().empty());
    }

    // Letters reach the editor with the focus: s and q are typed, not taken.
    Bench bench;
    auto& editor = bench.probe.phoneNumbers();
    editor.moveCaretToEnd();
    // type() also asserts that the editor accepts each key, so a letter that failed to get through
    // would show up by name.
    type (editor, "sq");
    EXPECT_EQ (editor.getText(), editorBefore + "sq");
    EXPECT_EQ (showingAlert(), nullptr);
}

TEST (WindowKeys, F5AndCtrlSWithoutAPortOrWithAnEmptyEditorDoWhatTheButtonsDo)
{
    {
        SCOPED_TRACE ("no port");
        Bench bench (Fault::none, 0, portsAtStart ({}));

        // The key counts as used even though the read it starts is bound to fail; the failure is
        // reported in the status line, and the editor's text stays.
        EXPECT_TRUE (bench.content.keyPressed (juce::KeyPress (juce::KeyPress::F5Key)));
        waitForJob (bench.content);
        EXPECT_EQ (bench.probe.statusText(), "[ERROR]:Error opening serial port");
        EXPECT_EQ (bench.probe.phoneNumbers().getText(), editorBefore);

        EXPECT_TRUE (bench.content.keyPressed (juce::KeyPress ('S', ctrl, 0)));
        // The confirmation is asked for without a port as well; the missing port is reported only
        // after "Yes".
        ASSERT_TRUE (answerAlert ("Yes"));
        waitForJob (bench.content);
        EXPECT_EQ (bench.probe.statusText(), "[ERROR]:Error opening serial port");
        EXPECT_TRUE (bench.device.commands().empty());
    }
    {
        SCOPED_TRACE ("empty editor");
        Bench bench;
        bench.probe.phoneNumbers().setText ({});

        EXPECT_TRUE (bench.content.keyPressed (juce::KeyPress ('S', ctrl, 0)));
        ASSERT_TRUE (answerAlert ("Yes"));
        waitForJob (bench.content);
        EXPECT_EQ (bench.probe.statusText(), "File written");
        EXPECT_EQ (bench.device.file ("phone_numbers.txt"), "") << "an empty list is written as it stands";
    }
}

TEST (WindowKeys, F5AndCtrlSDoNothingWhileAJobRuns)
{
    Bench bench (Fault::none, lineRate);
    // At the paced rate this list takes about 2.6 s, which leaves time to press both keys while
    // the read is still running.
    bench.device.putFile ("phone_numbers.txt", longList());

    bench.start (Job::read);
    ASSERT_TRUE (bench.content.isTransferRunning());

    // Both keys are still taken during a job, although they do nothing; what is refused is the
    // action, not the key.
    EXPECT_TRUE (bench.content.keyPressed (juce::KeyPress (juce::KeyPress::F5Key)));
    EXPECT_TRUE (bench.content.keyPressed (juce::KeyPress ('S', ctrl, 0)));
    EXPECT_EQ (showingAlert(), nullptr) << "no write is offered meanwhile";

    waitForJob (bench.content);
    EXPECT_EQ (bench.probe.statusText(), "Ready");
    // Gives a second job that had merely been queued the chance to start, so that the checks below
    // would catch it.
    pumpMessages();
    EXPECT_FALSE (bench.content.isTransferRunning()) << "no second job started";
    EXPECT_EQ (showingAlert(), nullptr);
    // One read opens one file, so a single open command in the whole log shows that neither key
    // led to another job, not even a short one.
    EXPECT_EQ (count (bench.device.commands(), "AT+FSOPEN="), 1);
}

TEST (WindowKeys, CtrlQQuitsAsTheCloseButtonDoes)
{
    {
        SCOPED_TRACE ("no job");
        Bench bench;
        bench.probe.phoneNumbers().setText ({});   // nothing typed that quitting would lose
        WindowAround around (bench);
        // The key is given to the content, while the count goes up in the callback handed to the
        // window, so the request has to travel from the one to the other.
        EXPECT_TRUE (bench.content.keyPressed (juce::KeyPress ('Q', ctrl, 0)));
        EXPECT_EQ (around.quits, 1);
        EXPECT_EQ (showingAlert(), nullptr);
    }
    {
        SCOPED_TRACE ("during a job, through the window as with no control focused");
        Bench bench (Fault::none, lineRate);
        bench.device.putFile ("phone_numbers.txt", longList());
        WindowAround around (bench);

        bench.start (Job::read);
        ASSERT_TRUE (bench.content.isTransferRunning());

        // Given to the window itself this time, so the key must work without passing through the
        // content first.
        EXPECT_TRUE (around.window.keyPressed (juce::KeyPress ('Q', ctrl, 0)));
        auto* question = showingAlert();
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (question->getName(), "Transfer Running");
        EXPECT_TRUE (alertMessage (*question).startsWith ("A transfer is running")) << alertMessage (*question);
        ASSERT_TRUE (answerAlert ("Keep running"));

        waitForJob (bench.content);
        // Looked at only after the job has ended, so a quit that was merely put off until then
        // would be counted too. "Ready" shows that the read was neither stopped nor spoiled by the
        // question.
        EXPECT_EQ (around.quits, 0);
        EXPECT_EQ (bench.probe.statusText(), "Ready");
    }
}

TEST (WindowKeys, F1ShowsWhatTheProgramIs)
{
    Bench bench;
    WindowAround around (bench);

    EXPECT_TRUE (around.window.keyPressed (juce::KeyPress (juce::KeyPress::F1Key)));
    auto* box = showingAlert();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "About Orvek VX40 Configurator");

    // The box breaks its text to fit, and the settings path may be split between folders, so both
    // sides are compared without blanks and line breaks.
    const auto text = withoutBlanks (alertMessage (*box));
    const juce::String expected[] = {
        "Orvek VX40 Configurator 0.8.0", "GPL-3.0-or-later",
        "F5:", "Ctrl+S:", "Ctrl+Q:", "F1:", "Ctrl+H:", "Escape:", "Ctrl+Shift+N:", "Ctrl+Shift+G:", "Ctrl+Shift+Alt+R:",
        ui::ConfiguratorSettings::userFile().getFullPathName(), "vx40ctl",
    };

    for (const auto& e : expected)
        EXPECT_TRUE (text.contains (withoutBlanks (e))) << e << " missing in:\n" << alertMessage (*box);

    ASSERT_TRUE (answerAlert ("OK"));
    EXPECT_EQ (showingAlert(), nullptr);
    EXPECT_TRUE (bench.device.commands().empty());
}

//==============================================================================
TEST (RememberedPlaces, SettingsFollowXdgConfigHome)
{
    // createTempFile() only picks an unused name and creates nothing, so the folder has to be made
    // explicitly.
    const auto home = juce::File::createTempFile ("home");
    ASSERT_TRUE (home.createDirectory());
    // Points the home folder at the scratch folder, so that the cases which fall back to ".config"
    // give a known path and nothing is written to the real settings.
    const ScopedEnvironment homeVariable ("HOME", home.getFullPathName().toStdString());

    struct Case { std::optional<std::string> configHome; juce::String expected; };

    // An absolute XDG_CONFIG_HOME is used, with or without a slash at its end. An unset, an empty
    // and a relative one all lead to ".config" in the home folder; nullopt stands for unset, which
    // is not the same as set to "".
    const Case cases[] = {
        { "/srv/cfg",   "/srv/cfg/Orvek VX40 Configurator/settings.xml" },
        { "/srv/cfg/",  "/srv/cfg/Orvek VX40 Configurator/settings.xml" },
        { std::nullopt, home.getFullPathName() + "/.config/Orvek VX40 Configurator/settings.xml" },
        { "",           home.getFullPathName() + "/.config/Orvek VX40 Configurator/settings.xml" },
        { "relative",   home.getFullPathName() + "/.config/Orvek VX40 Configurator/settings.xml" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.configHome.value_or ("(unset)"));
        const ScopedEnvironment configHome ("XDG_CONFIG_HOME", c.configHome);
        EXPECT_EQ (ui::ConfiguratorSettings::userFile().getFullPathName(), c.expected);
    }

    // A window keeps its settings there.
    const ScopedEnvironment configHome ("XDG_CONFIG_HOME", home.getChildFile ("xdg").getFullPathName().toStdString());
    {
        // The inner block ends the life of the settings object before the file is looked for, so
        // the check does not depend on when exactly it saves.
        ui::ConfiguratorSettings settings;
        settings.setLastPortIdentity ("usb:1234");
    }
    EXPECT_TRUE (home.getChildFile ("xdg/Orvek VX40 Configurator/settings.xml").existsAsFile());
    // Also shows that userFile() only names a path: the fallback cases above asked for one under
    // ".config", yet no such folder was made.
    EXPECT_FALSE (home.getChildFile (".config").exists());
    home.deleteRecursively();
}

TEST (RememberedPlaces, BrowseStartsBesideTheGongFileElseInTheLastFolder)
{
    const auto top = juce::File::createTempFile ("browse");
    const auto folderA = top.getChildFile ("a"), folderB = top.getChildFile ("b");
    ASSERT_TRUE (folderA.createDirectory());
    ASSERT_TRUE (folderB.createDirectory());
    const auto fileInB = folderB.getChildFile ("chime.mp3");
    ASSERT_TRUE (fileInB.create());

    {
        // Declared before the content because the window goes on using it: gongOpen is replaced
        // below after the window was built, and Browse still gets the new chooser.
        TestCollaborators choosers;
        ui::MainContentComponent content (choosers.forWindow (noPorts()));
        MainContentComponentProbe probe { content };
        GongComponentProbe gong { probe.gong() };

        gong.path().setText (folderA.getChildFile ("not there yet.mp3").getFullPathName());
        EXPECT_EQ (probe.gong().browseStartFolder(), folderA) << "the folder of the named file, even when the file is not there";

        choosers.gongOpen = [fileInB] { return fileInB; };
        // Choosing the file in B does two things the cases below rely on: it fills the path field,
        // and it makes B the last folder.
        click (gong.browse());
        EXPECT_EQ (gong.path().getText(), fileInB.getFullPathName());

        // The second panel's own path would take precedence over the last folder, so it is emptied
        // to let the shared folder show.
        GongComponentProbe { probe.gongR() }.path().setText ({});

        struct Case { const char* what; juce::String path; juce::File expected; };
        // What decides is whether the folder in the field exists, not the file: "a/x.mp3" is
        // missing but gives A, while "gone/x.mp3" has no folder either and gives the last one, B.
        // A relative name has no folder to offer.
        const Case cases[] = {
            { "field names a file in A",       folderA.getChildFile ("x.mp3").getFullPathName(), folderA },
            { "field empty",                   {}, folderB },
            { "field in a folder that is gone", top.getChildFile ("gone/x.mp3").getFullPathName(), folderB },
            { "field relative",                "x.mp3", folderB },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            gong.path().setText (c.path);
            EXPECT_EQ (probe.gong().browseStartFolder(), c.expected);
            EXPECT_EQ (probe.gongR().browseStartFolder(), folderB) << "the second panel shares the last folder";
        }
    }

    // The next run remembers it.
    ui::MainContentComponent content (noPorts());
    // The first window is gone by now and this one has had no Browse, so B can only come from what
    // was saved.
    MainContentComponentProbe probe { content };
    GongComponentProbe { probe.gongR() }.path().setText ({});
    EXPECT_EQ (probe.gongR().browseStartFolder(), folderB);
    top.deleteRecursively();
}

//==============================================================================
TEST (QuestionsFit, EveryQuestionStaysInsideTheWindowAndWrapsByWords)
{
    struct Case
    {
        const char* title;
        std::function<void (Bench&, WindowAround&)> ask;
    };

    // 48 KB at 11520 bytes a second take a little over 4 s, so a write of this gong is still
    // running when the question about it is examined.
    const auto paced = [] (Bench& b)
    {
        const auto gong = mp3TestData (48 * 1024, 11);
        b.localGong.replaceWithData (gong.data(), gong.size());
    };

    const Case cases[] = {
        { "Confirm Overwrite", [] (Bench& b, WindowAround&) { click (b.probe.writeButton()); } },
        { "Confirm Overwrite",   // the empty list's own words
          [] (Bench& b, WindowAround&) { b.probe.phoneNumbers().setText ("# no numbers yet\n"); click (b.probe.writeButton()); } },
        { "Confirm Overwrite",   // a gong's, naming it and the port
          [paced] (Bench& b, WindowAround&)
          {
              paced (b);
              GongComponentProbe { b.probe.gongR() }.path().setText (b.localGong.getFullPathName());
              GongComponentProbe { b.probe.gongR() }.write().triggerClick();
              ASSERT_TRUE (waitForFileCheck (b.probe.gongR()));
          } },
        { "Not an MP3 File",
          [] (Bench& b, WindowAround&)
          {
              // The file can be read, so it passes the checks that refuse without asking; its
              // content is what brings up this question instead of the usual one.
              b.localGong.replaceWithText ("RIFF, not an MP3 at all");
              GongComponentProbe { b.probe.gong() }.path().setText (b.localGong.getFullPathName());
              GongComponentProbe { b.probe.gong() }.write().triggerClick();
              ASSERT_TRUE (waitForFileCheck (b.probe.gong()));
          } },
        { "Stop Writing",
          [paced] (Bench& b, WindowAround&)
          {
              paced (b);
              b.start (Job::gongWrite);
              // Waits for a percentage so that the write is really under way when Escape is
              // pressed. If it never appears, ASSERT leaves only this lambda, and the missing box
              // then ends the test below.
              ASSERT_TRUE (pumpUntil ([&] { return b.probe.statusText().contains (" %"); }, 60000));
              b.content.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
          } },
        { "Transfer Running",
          [paced] (Bench& b, WindowAround& w)
          {
              paced (b);
              b.start (Job::gongWrite);
              ASSERT_TRUE (pumpUntil ([&] { return b.probe.statusText().contains (" %"); }, 60000));
              // The same close button leads to two questions: this one during a write, and
              // "Unsaved List" in the next case, where no job runs and the bench's starting text
              // is in the editor.
              w.window.closeButtonPressed();
          } },
        { "Unsaved List", [] (Bench&, WindowAround& w) { w.window.closeButtonPressed(); } },
        { "About Orvek VX40 Configurator",
          [] (Bench& b, WindowAround&) { b.content.keyPressed (juce::KeyPress (juce::KeyPress::F1Key)); } },
    };

    for (const auto& c : cases)
    {
        for (auto secondGong : { false, true })
        {
            SCOPED_TRACE (juce::String (c.title) + (secondGong ? ", second gong shown" : ""));

            // The About box names the settings file: a path as long as a real
            // one, with blanks in a folder's name.
            const auto scratch = juce::File::createTempFile ("settings");
            // Declared before the bench and the window, so it is destroyed after them and the
            // folder goes last. Being a destructor, it also runs when an ASSERT leaves the test
            // early.
            struct Remove
            {
                juce::File scratch;
                ~Remove()   { scratch.deleteRecursively(); }
            } remove { scratch };
            const ScopedEnvironment configHome ("XDG_CONFIG_HOME",
                                                scratch.getChildFile ("home/service-technician/.config").getFullPathName().toStdString());

            Bench bench (Fault::none, lineRate);
            WindowAround around (bench);
            if (secondGong)
                bench.content.keyPressed (juce::KeyPress ('G', ctrl | juce::ModifierKeys::shiftModifier, 0));

            c.ask (bench, around);
            auto* box = showingAlert();
            ASSERT_NE (box, nullptr);
            EXPECT_EQ (box->getName(), c.title);

            const auto windowArea = around.window.getScreenBounds();
            // Both rectangles are in screen coordinates; bounds relative to a parent could not be
            // compared like this.
            EXPECT_TRUE (windowArea.contains (box->getScreenBounds()))
                << "box " << box->getScreenBounds().toString() << " window " << windowArea.toString();

            // The lines it shows: every word of the message, none cut, none
            // alone on a line when its paragraph has more, each line as wide
            // as the text column at most; all of them inside the box, above
            // its buttons, so nothing scrolls or lies under a button.
            auto* question = dynamic_cast<ui::QuestionBox*> (box);
            ASSERT_NE (question, nullptr);
            const auto message = alertMessage (*box);
            const auto lines = question->getShownLines();
            // Joining the shown lines without blanks must give the message again, which catches
            // lost, repeated and reordered words in one comparison.
            EXPECT_EQ (withoutBlanks (lines.joinIntoString ("")), withoutBlanks (message));

            // The message's own lines before wrapping. A single word on a line is allowed when it
            // is a whole paragraph by itself.
            const auto paragraphs = juce::StringArray::fromLines (message);
            const auto font = question->getMessageFont();
            const auto area = question->getMessageArea();

            juce::String lineBefore;

            for (const auto& line : lines)
            {
                // A path is broken between folders instead: its lines hold a '/' or follow one ending in it.
                const auto words = juce::StringArray::fromTokens (line, " ", {}).size();
                // For "settings.xml" below a line ending in "Configurator/", the line has one word
                // and no slash, and only the line before it marks it as part of a path.
                // Backslashes are not considered here.
                const bool pathPart = line.containsChar ('/') || lineBefore.endsWithChar ('/');
                // Has to come after pathPart is worked out; set earlier, each line would be
                // compared with itself.
                lineBefore = line;
                EXPECT_TRUE (line.isEmpty() || words > 1 || pathPart || paragraphs.contains (line))
                    << "a word alone on its line: \"" << line << "\" in\n" << lines.joinIntoString ("\n");
                EXPECT_LE (font.getStringWidthFloat (line), question->getTextWidth()) << line;
                EXPECT_LE (font.getStringWidthFloat (line), (float) area.getWidth()) << line;
            }

            EXPECT_TRUE (box->getLocalBounds().contains (area)) << area.toString();
            // The height of a line is rounded up before multiplying, so fractions of a pixel
            // cannot add up to a last line that is cut off.
            EXPECT_GE (area.getHeight(), lines.size() * (int) std::ceil (font.getHeight())) << "room for every line";

            for (auto* child : box->getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child))
                {
                    EXPECT_GE (button->getY(), area.getBottom()) << button->getButtonText();
                    EXPECT_TRUE (box->getLocalBounds().contains (button->getBounds())) << button->getButtonText();
                }

            // Let a running job end as the tests leave it: kept running to its end.
            box->exitModalState (0);
            // The box is only told to close by the line above; delivering the messages lets that
            // finish before the job is waited for and the bench is destroyed.
            pumpMessages();
            waitForJob (bench.content);
        }
    }
}

// Calls wrapMessage() directly, with widths at which filling each line as far as it goes would
// give a different, worse result.
TEST (QuestionsFit, AMessageIsBrokenBetweenWordsAndAPathOnlyBetweenFolders)
{
    const juce::Font font (16.0f);

    struct Case { const char* what; juce::String message; float width; juce::StringArray expected; };

    // Widths chosen from the font's own measures, so the cases hold whatever the font.
    const auto width = [&] (const char* text) { return font.getStringWidthFloat (text) + 1.0f; };

    // In "one two three four" the width holds three words, but filling the first line would leave
    // "four" alone, so "three" moves down with it. In the paths, the blanks inside "Orvek VX40
    // Configurator" are no place to break; only the separators are, and each stays at the end of
    // its line.
    const Case cases[] = {
        { "fits whole", "Write it to the device anyway?", 360.0f, { "Write it to the device anyway?" } },
        { "broken between words", "one two three four", width ("one two three"), { "one two", "three four" } },
        { "no word alone at the end", "aaa bbb ccc ddd eee", width ("aaa bbb ccc ddd"), { "aaa bbb ccc", "ddd eee" } },
        { "paragraphs and a blank line", "Stop now?\n\nIt stays so.", 360.0f, { "Stop now?", "", "It stays so." } },
        { "a path after its label", "Settings: /home/t/.config/Orvek VX40 Configurator/settings.xml",
          width ("Settings: /home/t/.config/Orvek VX40 Configurator/"),
          { "Settings: /home/t/.config/Orvek VX40 Configurator/", "settings.xml" } },
        { "a path broken twice", "Settings: /home/t/.config/Orvek VX40 Configurator/settings.xml",
          width ("Orvek VX40 Configurator/settings"),
          { "Settings: /home/t/.config/", "Orvek VX40 Configurator/", "settings.xml" } },
        { "a Windows path", "Log: C:\\Users\\Operator Name\\AppData\\jobs.log", width ("Log: C:\\Users\\Operator Name\\"),
          { "Log: C:\\Users\\Operator Name\\", "AppData\\jobs.log" } },
        { "words after a path's last part are broken between them",
          "Bundle: /srv/site-a.vx40unit (it does not exist)", width ("site-a.vx40unit (it does"),
          { "Bundle: /srv/", "site-a.vx40unit (it does", "not exist)" } },
        { "a message that starts with a path keeps its words whole",
          "/srv/a.vx40unit cannot be applied: couldn't read the bundle", width ("a.vx40unit cannot be applied:"),
          { "/srv/", "a.vx40unit cannot be applied:", "couldn't read the bundle" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (ui::wrapMessage (c.message, font, c.width), c.expected);
    }

    // A word wider than a line is the one thing cut, into pieces that fit.
    const auto cut = ui::wrapMessage ("x " + juce::String::repeatedString ("w", 200), font, 100.0f);
    // At least three lines means that the long word itself was cut, not just parted from the "x".
    // Joined again, the pieces must hold all 200 letters; only the blank at the first break is
    // dropped.
    ASSERT_GT (cut.size(), 2);
    EXPECT_EQ (cut.joinIntoString (""), "x" + juce::String::repeatedString ("w", 200));
    for (const auto& line : cut)
        EXPECT_LE (font.getStringWidthFloat (line), 100.0f) << line;
}

} // namespace vx40::test
