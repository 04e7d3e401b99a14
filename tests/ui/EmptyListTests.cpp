// Writing a list without a single number: asked in its own words, naming the
// device it would empty, with "No" for Return as for Escape. A list with a
// number keeps the usual question, whose Return is "Yes".

#include "WindowBench.h"

#include <serial/PortUrl.h>

namespace vx40::test
{

using namespace vx40::test::windowbench;

namespace
{
    // Expected as soon as one line holds something other than blanks or a comment, even if that is
    // no phone number.
    const juce::String usualQuestion = "Are you sure you want to overwrite device configuration?";

    // `device` is the whole phrase, such as "the VX40 on ttyUSB0", or just "the VX40" when there
    // is no port.
    juce::String emptyListQuestion (const juce::String& device)
    {
        return "The list is empty. Write an empty list to " + device + ", removing every number on it?";
    }
}

// Sets each text in the editor, presses Write, compares the question and declines it, so the
// choice of wording is tested without a transfer.
TEST (EmptyList, AListWithoutNumbersIsAskedAboutInItsOwnWords)
{
    struct Case { const char* what; juce::String list; bool empty; };

    // A line counts as nothing when it is blank or when its first character after any blanks is
    // '#'. "112 # police" starts with a digit and so counts, and "call the caretaker" counts too:
    // the window looks for content, not for valid numbers.
    const Case cases[] = {
        { "nothing at all",                 "",                                          true },
        { "blank lines",                    "\n\n   \n\t\n",                             true },
        { "comments only",                  "# Night shift\n  # indented\n#\n",          true },
        { "comments with Windows line ends", "\r\n# Night shift\r\n \r\n",              true },
        { "one number",                     "+49 30 1234567",                            false },
        { "a number under a comment",       "# Night shift\n+49 30 1234567\n",           false },
        { "a number after blanks",          "   \t112",                                  false },
        { "a '#' after a number",           "112 # police\n",                            false },
        { "text that is not a number",      "call the caretaker",                        false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new bench for each case, so commands() below can hold only what this case sent.
        Bench bench;
        bench.probe.phoneNumbers().setText (c.list);

        click (bench.probe.writeButton());
        auto* question = showingAlert();
        // The alert is dereferenced next, so a missing one has to end the test here.
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (question->getName(), "Confirm Overwrite");
        EXPECT_EQ (alertMessage (*question), c.empty ? emptyListQuestion (deviceOnPort (bench.device)) : usualQuestion);

        ASSERT_TRUE (answerAlert ("No"));
        EXPECT_EQ (showingAlert(), nullptr);
        EXPECT_FALSE (bench.content.isTransferRunning());
        EXPECT_TRUE (bench.device.commands().empty()) << "\"No\" sends nothing";
    }
}

TEST (EmptyList, ReturnAndEscapeAnswerNoAndYesWritesTheListAsItStands)
{
    // Empty by the window's rule, yet 15 bytes long, which lets the test see whether the text is
    // written as it stands or cut down to nothing.
    const juce::String comments = "# Night shift\n\n";

    // The program's window, so that the box gets the keyboard focus as on a desktop.
    Bench bench;
    juce::DocumentWindow window ("Orvek VX40 Configurator 0.8.0", juce::Colours::lightgrey, 0);
    window.setUsingNativeTitleBar (true);
    // The window only borrows the content; the bench still owns it and is destroyed after the
    // window.
    window.setContentNonOwned (&bench.content, true);
    window.setVisible (true);
    bench.probe.phoneNumbers().setText (comments);

    // Both keys decline, so no job starts and the second round begins from the same state as the
    // first.
    for (const auto key : { juce::KeyPress::returnKey, juce::KeyPress::escapeKey })
    {
        SCOPED_TRACE (key == juce::KeyPress::returnKey ? "Return" : "Escape");
        click (bench.probe.writeButton());
        ASSERT_NE (showingAlert(), nullptr);
        ASSERT_TRUE (pressKeyInAlert (juce::KeyPress (key))) << "the box never had the keyboard focus";
        EXPECT_EQ (showingAlert(), nullptr);
        EXPECT_FALSE (bench.content.isTransferRunning());
        EXPECT_TRUE (bench.device.commands().empty());
    }

    click (bench.probe.writeButton());
    ASSERT_TRUE (answerAlert ("Yes"));
    waitForJob (bench.content);
    EXPECT_EQ (bench.probe.statusText(), "File written");
    // Compares byte for byte: the comment and the blank line have to reach the device, not a file
    // of zero bytes.
    EXPECT_EQ (bench.device.file ("phone_numbers.txt"), comments.toStdString());

    // A list with a number keeps the usual question: Return answers "Yes".
    const juce::String numbers = "+49 30 1234567\n";
    bench.probe.phoneNumbers().setText (numbers);
    click (bench.probe.writeButton());
    auto* question = showingAlert();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (alertMessage (*question), usualQuestion);
    // The same key that declined above now starts the write, which shows that the default button
    // depends on the list.
    ASSERT_TRUE (pressKeyInAlert (juce::KeyPress (juce::KeyPress::returnKey)));
    waitForJob (bench.content);
    EXPECT_EQ (bench.probe.statusText(), "File written");
    EXPECT_EQ (bench.device.file ("phone_numbers.txt"), numbers.toStdString());

    // Takes the borrowed content out before the window and the bench are destroyed.
    window.clearContentComponent();
}

// Runs on port lists alone, with no simulated device behind them, since the question is declined
// each time.
TEST (EmptyList, TheQuestionNamesThePortByItsShortName)
{
    struct Case { const char* what; serial::PortList ports; juce::String device; };

    // A local port is named by the last part of its path: /dev/ttyUSB0 gives ttyUSB0, and the
    // Windows device path ending in COM12 gives COM12. A network port keeps its full address, and
    // without a port the "on ..." part is left out.
    const Case cases[] = {
        { "a USB port",            { namedPort (L"VX40 AT PORT (ttyUSB0)", L"/dev/ttyUSB0") }, "the VX40 on ttyUSB0" },
        { "a Windows port",        { namedPort (L"USB Serial Device (COM12)", L"\\\\.\\COM12") }, "the VX40 on COM12" },
        { "a Windows port as COM", { namedPort (L"USB Serial Device (COM3)", L"COM3") },         "the VX40 on COM3" },
        { "a network port",        { *serial::networkPortRecord (L"socket://127.0.0.1:27101") },
          "the VX40 on socket://127.0.0.1:27101" },
        { "no port at all",        {},                                                            "the VX40" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ui::MainContentComponent content (listing (c.ports));
        MainContentComponentProbe probe { content };

        // Nothing was put into the editor, so this relies on the list of a new window counting as
        // empty.
        click (probe.writeButton());
        auto* question = showingAlert();
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (alertMessage (*question), emptyListQuestion (c.device));
        // Closes the box, so that showingAlert() in the next case cannot find this one.
        ASSERT_TRUE (answerAlert ("No"));
    }
}

} // namespace vx40::test
