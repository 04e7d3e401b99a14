// The operator's four jobs from the window against a simulated device on a
// pseudo-terminal: read the phone-number list, write it back, write a gong
// from either panel, save the device's gong.mp3. Driven through the real
// component: its buttons, its confirmation boxes, its shortcut.

#include "FaultStatuses.h"
#include "WindowBench.h"

#include <jobs/JobStatus.h>

namespace vx40::test
{

using sim::Fault;
using namespace vx40::test::windowbench;

// The whole command list is compared, so an extra open, a second read or a missing close fails the
// test as much as a wrong order would.
TEST (Transfers, ReadFillsTheEditorWithTheDeviceList)
{
    Bench bench;
    bench.run (Job::read);

    EXPECT_EQ (bench.probe.phoneNumbers().getText(), deviceListInEditor);
    EXPECT_EQ (bench.probe.statusText(), "Ready");
    EXPECT_EQ (bench.device.commands(),
               (std::vector<std::string> { "AT+FSOPEN=phone_numbers.txt,2", "AT+FSREAD=1", "AT+FSCLOSE=1" }));
    EXPECT_TRUE (portIsFree (bench.device.portName()));
}

TEST (Transfers, WriteAfterYesPutsTheEditorsExactBytesOnTheDevice)
{
    Bench bench;
    // The ö takes two bytes in UTF-8, so the text has 30 characters but 31 bytes, and the length
    // announced to the device must be 31. The empty last line must arrive too.
    const auto text = juce::String::fromUTF8 ("+49 30 1234567\n# K\xc3\xb6ln office\n\n");
    bench.probe.phoneNumbers().setText (text);

    bench.run (Job::writeYes);

    EXPECT_EQ (bench.device.file ("phone_numbers.txt"), text.toStdString());
    EXPECT_EQ (bench.probe.statusText(), "File written");
    EXPECT_TRUE (bench.device.received ("AT+FSWRITE=1," + std::to_string (text.toStdString().size())));
    EXPECT_TRUE (bench.device.received ("AT+FSCLOSE=1"));

    // The file name field decides which device file is written.
    bench.probe.fileName().setText ("backup.txt");
    // The editor is left as it was, so the same text must now turn up under the new name.
    bench.run (Job::writeYes);
    EXPECT_EQ (bench.device.file ("backup.txt"), text.toStdString());
}

TEST (Transfers, GongWritesFromEitherPanelAndTheSave)
{
    Bench bench;
    const auto local = fileBytes (bench.localGong);

    bench.run (Job::gongWrite);
    EXPECT_EQ (bench.probe.statusText(), "Gong file written");
    EXPECT_EQ (bench.device.file ("gong.mp3"), local);

    bench.content.keyPressed (juce::KeyPress ('G', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0));
    // A marker in the other gong's place: a second-panel write that went to gong.mp3 by mistake
    // would replace it.
    bench.device.putFile ("gong.mp3", "left alone");
    bench.run (Job::gongRWrite);
    EXPECT_EQ (bench.probe.statusText(), "Gong file written");
    EXPECT_EQ (bench.device.file ("gongR.mp3"), local);
    EXPECT_EQ (bench.device.file ("gong.mp3"), "left alone");

    const auto onDevice = binaryTestData (9000, 3);
    bench.device.putFile ("gong.mp3", onDevice);
    // The target already exists with other content, so the save has to replace it whole; appending
    // to it or leaving it alone would fail the comparison.
    bench.saveTarget.replaceWithText ("an older file");
    bench.run (Job::save);
    EXPECT_EQ (bench.probe.statusText(), "Gong file saved");
    EXPECT_EQ (fileBytes (bench.saveTarget), onDevice);
    // The mode 2 open can only come from the save: the two gong writes before it ran without the
    // check, and a plain write does not open its file that way.
    EXPECT_TRUE (bench.device.received ("AT+FSOPEN=gong.mp3,2"));
    EXPECT_FALSE (bench.device.receivedAnyStartingWith ("AT+FSOPEN=gongR.mp3,2")) << "the save always reads gong.mp3";
}

TEST (Transfers, TheGongCheckInThePathFieldsMenuReadsEveryWrittenGongBackAndIsRemembered)
{
    Bench bench;
    // The cast is to a reference, so a path field of another type throws and fails the test at
    // once.
    auto& path = dynamic_cast<ui::GongPathEditor&> (GongComponentProbe { bench.probe.gong() }.path());

    // Builds the menu anew at each call, so the tick shows the setting as it is now. The item is
    // returned as a copy because the menu ends with the call; an empty optional means the item is
    // missing.
    const auto checkItem = [&path]
    {
        juce::PopupMenu menu;
        path.addPopupMenuItems (menu, nullptr);

        // The iterator starts before the first item, so next() has to be called before getItem().
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == ui::GongPathEditor::checkAfterWritingItem)
                return std::optional<juce::PopupMenu::Item> (it.getItem());

        return std::optional<juce::PopupMenu::Item>();
    };

    // Off until turned on: a plain write.
    ASSERT_TRUE (checkItem().has_value());
    EXPECT_FALSE (checkItem()->isTicked);
    EXPECT_TRUE (checkItem()->text.startsWith ("Check the gong after writing"));

    path.performPopupMenuAction (ui::GongPathEditor::checkAfterWritingItem);   // the item chosen

    EXPECT_TRUE (checkItem()->isTicked);
    EXPECT_TRUE (bench.probe.gongR().checksAfterWriting()) << "one setting for both gongs";
    // A new settings object has to find the value in storage, not in the window's memory.
    EXPECT_TRUE (ui::ConfiguratorSettings().checkGongAfterWriting()) << "remembered";

    bench.run (Job::gongWrite);
    EXPECT_EQ (bench.probe.statusText(), "Gong file written and checked");
    EXPECT_TRUE (bench.device.received ("AT+FSOPEN=gong.mp3,2")) << "read back";

    // The device takes the write without complaint here, so only reading the gong back can reveal
    // the difference.
    bench.device.simulator.setFault (Fault::storesOtherBytes);
    bench.run (Job::gongWrite);
    EXPECT_EQ (bench.probe.statusText(), "ERROR: the device holds a different gong than was written");

    // Off again: written, not read back.
    path.performPopupMenuAction (ui::GongPathEditor::checkAfterWritingItem);
    bench.device.simulator.setFault (Fault::none);
    // The earlier checked writes left their mode 2 opens in the log; without clearing it, the
    // check below that none was sent would fail.
    bench.device.simulator.clearLog();
    bench.run (Job::gongWrite);
    EXPECT_EQ (bench.probe.statusText(), "Gong file written");
    EXPECT_FALSE (bench.device.received ("AT+FSOPEN=gong.mp3,2"));
    EXPECT_FALSE (ui::ConfiguratorSettings().checkGongAfterWriting());
}

namespace
{
    // Looks up the text the fault table holds for a job. Any job other than the three named counts
    // as the save, so cases answered No or cancelled must bring their own status text.
    juce::String statusInFaultTable (Fault fault, Job job, const std::string& port)
    {
        const auto jobUnderTest = job == Job::read      ? JobUnderTest::readList
                                : job == Job::writeYes  ? JobUnderTest::writeList
                                : job == Job::gongWrite ? JobUnderTest::writeGong
                                                        : JobUnderTest::saveGong;
        return faultStatuses (fault).statusOf (jobUnderTest, port);
    }
}

TEST (Transfers, EveryOutcomeShowsItsTextAndNothingIsLost)
{
    // One row of the table: how the window and device are set up, which job runs, and what must be
    // seen afterwards. Every row ends without a completed transfer, which is why the loop can
    // demand an untouched editor and no saved file each time.
    struct Case
    {
        const char* name;
        Job job;
        Fault fault;
        std::function<void (Bench&)> setup;   // before the job
        juce::String status;   // empty: the device misbehaves, and the shared fault table says
        bool opened;        // the device file was opened: its close must follow
        bool sendsNothing;  // not a single command reaches the device
        // Rows that leave this out get the simulated device as the one listed port; only the rows
        // about absent ports set it.
        PortsAtStart ports = theDeviceAlone;   // what the window lists when it starts
    };

    const auto noPort = portsAtStart ({});
    // This port is listed but its path does not exist, so the job gets as far as trying to open
    // it, unlike `noPort`, where there is nothing to choose.
    const auto missingPort = portsAtStart ({ namedPort (L"Gone (ttyUSB9)", L"/dev/ttyUSB-unplugged") });
    // Makes a setup step that types a device file name. The inner lambda keeps only the pointer,
    // which is fine for string literals, as they last for the whole program; a temporary string's
    // text would not.
    const auto fileName = [] (const char* name) { return [name] (Bench& b) { b.probe.fileName().setText (name); }; };
    const auto none = [] (Bench&) {};

    const char* const portBusy = "[ERROR]:Error opening serial port";
    const char* const portMissing = "[ERROR]:Specified port does not exist";
    const juce::String badName (jobs::invalidDeviceFileNameStatus);

    const Case cases[] = {
        { "read, no port",             Job::read,      Fault::none, none,        portBusy,    false, true, noPort },
        { "write, no port",            Job::writeYes,  Fault::none, none,        portBusy,    false, true, noPort },
        { "gong write, no port",       Job::gongWrite, Fault::none, none,        portBusy,    false, true, noPort },
        { "save, no port",             Job::save,      Fault::none, none,        portBusy,    false, true, noPort },
        { "read, unplugged port",      Job::read,      Fault::none, none,        portMissing, false, true, missingPort },
        { "save, unplugged port",      Job::save,      Fault::none, none,        portMissing, false, true, missingPort },
        { "read, no such device file", Job::read,      Fault::none, fileName ("nothing.txt"),
          "ERROR: couldn't open file: the device refused to open nothing.txt (it answered ERROR)", false, false },
        { "read refused",              Job::read,      Fault::openError, none,   {}, false, false },
        { "write refused",             Job::writeYes,  Fault::openError, none,   {}, false, false },
        { "read, handle 0",            Job::read,      Fault::handleZero, none,  {}, false, false },
        { "gong write, handle 0",      Job::gongWrite, Fault::handleZero, none,  {}, false, false },
        { "read, ERROR answer",        Job::read,      Fault::readError, none,   {}, true, false },
        { "read, cut list",            Job::read,      Fault::shortData, none,   {}, true, false },
        { "write, ERROR after text",   Job::writeYes,  Fault::errorAfterData, none, {}, true, false },
        { "gong write, no CONNECT",    Job::gongWrite, Fault::noConnectOnWrite, none, {}, true, false },
        { "gong write, ERROR after",   Job::gongWrite, Fault::errorAfterData, none, {}, true, false },
        { "save, cut data",            Job::save,      Fault::shortData, none,   {}, true, false },
        { "read, huge handle",         Job::read,      Fault::hugeHandle, none,  {}, false, false },
        { "save, huge count",          Job::save,      Fault::hugeCount, none,   {}, true, false },
        { "read, silent device",       Job::read,      Fault::silent, none,      {}, false, false },
        { "read, file name with CR LF", Job::read,     Fault::none, fileName ("x\r\nAT+FSOPEN=y"), badName, false, true },
        { "write, file name x,1",      Job::writeYes,  Fault::none, fileName ("x,1"), badName, false, true },
        { "read, empty file name",     Job::read,      Fault::none, fileName (""), badName, false, true },
        { "save, empty device gong",   Job::save,      Fault::none,
          [] (Bench& b) { b.device.putFile ("gong.mp3", ""); }, "ERROR: gong file is empty", true, false },
        // A folder that cannot take the file is found out before the device is read.
        { "save, destination cannot be written", Job::save, Fault::none,
          [] (Bench& b) { b.saveTarget = b.saveTarget.getChildFile ("no such folder").getChildFile ("g.mp3"); },
          "ERROR: couldn't save gong file: the folder {saveFolder} does not exist", false, true },
        // The save dialog comes before the device is read: cancelling it costs nothing.
        { "save, dialog cancelled",    Job::saveCancel, Fault::none, none,       "Gong file not saved", false, true },
        { "write answered No",         Job::writeNo,   Fault::none, none,        "Ready", false, true },
        { "gong write answered No",    Job::gongWriteNo, Fault::none, none,      "Ready", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Bench bench (c.fault, 0, c.ports);
        c.setup (bench);
        // Taken after the setup, since a setup may itself change the device: "save, empty device
        // gong" empties gong.mp3, and that empty file is then the state to be kept.
        const auto deviceGongBefore = bench.device.file ("gong.mp3");
        const auto deviceListBefore = bench.device.file ("phone_numbers.txt");

        bench.run (c.job);

        // The folder's name is known only once the Bench exists, so {saveFolder} is filled in
        // here. The row with the missing folder has moved saveTarget by then, so its parent is "no
        // such folder".
        EXPECT_EQ (bench.probe.statusText(), c.status.isNotEmpty() ? c.status.replace ("{saveFolder}", bench.saveTarget.getParentDirectory().getFullPathName())
                                                                   : statusInFaultTable (c.fault, c.job, bench.device.simulator.linkPath()));
        EXPECT_EQ (bench.probe.phoneNumbers().getText(), editorBefore) << "a failed read never touches the editor";
        EXPECT_FALSE (bench.saveTarget.existsAsFile()) << "no local file is made when the save fails";

        const auto commands = bench.device.commands();
        if (c.sendsNothing)
        {
            // The message after << is evaluated only if the check fails, so front() is never
            // called on an empty list.
            EXPECT_TRUE (commands.empty()) << commands.front();
        }

        const auto closed = bench.device.receivedAnyStartingWith ("AT+FSCLOSE=");
        // Checked both ways: a "read, cut list" must still close its file, while "read, handle 0"
        // must send no close, as no usable handle was given.
        EXPECT_EQ (closed, c.opened) << "the device file is closed exactly when it was opened";

        // Files the job did not open for writing stay as they were.
        if (c.job != Job::writeYes || ! c.opened)
        {
            // Only a list write that opened its file may change the list. "write refused" is
            // therefore still compared, while "write, ERROR after text" is not, because part of
            // the text may have arrived.
            EXPECT_EQ (bench.device.file ("phone_numbers.txt"), deviceListBefore);
        }
        if (c.job != Job::gongWrite || ! c.opened)
        {
            // The same rule for the gong: "gong write, handle 0" must leave it alone, and so must
            // every save, which only reads it.
            EXPECT_EQ (bench.device.file ("gong.mp3"), deviceGongBefore);
        }

        EXPECT_TRUE (portIsFree (bench.device.portName())) << "the port is closed after every outcome";
    }
}

// The port is held open only inside the inner block. The read after it must succeed in the same
// window, so a refused attempt may leave nothing behind that blocks the next job.
TEST (Transfers, ABusyPortIsRefusedAndNothingIsSent)
{
    Bench bench;
    {
        serial::OpenError error;
        const auto otherProgram = serial::openSerialPort (bench.device.portName(), error);
        // Without this the test would prove nothing: if the port were not really held, the read
        // below would simply succeed.
        ASSERT_NE (otherProgram, nullptr);
        bench.run (Job::read);

        // The holder is this very process, which is never named.
        EXPECT_TRUE (bench.probe.statusText().startsWith ("[ERROR]:Error opening serial port: in use by another program"))
            << bench.probe.statusText();
    }
    EXPECT_TRUE (bench.device.commands().empty());
    EXPECT_EQ (bench.probe.phoneNumbers().getText(), editorBefore);

    bench.run (Job::read);
    EXPECT_EQ (bench.probe.statusText(), "Ready");
}

} // namespace vx40::test
