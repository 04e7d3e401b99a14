// Text from outside as the window shows it: a port name, a unit's answers or
// a bundle's field holding ESC, BEL, CR, LF or a byte that is not UTF-8 shows
// them as visible escapes in the status line, the questions and the unit
// dialog's rows, never obeyed (a line break starting a line of its own) or
// silently dropped.

#include "WindowBench.h"

#include <ui/ShownText.h>
#include <ui/UnitApplyRow.h>
#include <ui/UnitApplyTexts.h>

#include <filesystem>

namespace vx40::test
{

using namespace vx40::test::windowbench;

namespace
{
    const std::string hostilePortFile = "p\x1b[2J\x07\r\nq";   // a file's name: no '/' or NUL
    const juce::String hostilePortFileShown = "p\\x1b[2J\\x07\\r\\nq";

    /** True when `text` holds nothing a label would obey or drop: each line is its own visible form. */
    bool showsAsItStands (const juce::String& text)
    {
        return ui::shownLines (text) == text;
    }
}

TEST (WindowText, APortNameWithControlCharactersShowsEscapedInTheStatusLineAndTheQuestion)
{
    SimulatorOnPseudoTerminal device (0, sim::Fault::silent);
    TemporaryDirectory scratch ("vx40-window-text");
    const auto link = (scratch.path() / hostilePortFile).string();
    std::filesystem::create_symlink (device.simulator.slavePath(), link);
    const std::wstring portName (link.begin(), link.end());

    ui::MainContentComponent content (listing ({ namedPort (L"VX40 AT PORT (virtual)", portName) }));
    MainContentComponentProbe probe { content };

    click (probe.readButton());
    waitForJob (content);
    EXPECT_EQ (probe.statusText(), "ERROR: couldn't open file: no answer from the device on "
                                       + juce::String ((scratch.path().string())) + "/" + hostilePortFileShown
                                       + " (is it the VX40's port?)");
    EXPECT_FALSE (device.commands().empty()) << "the port was opened by its name as it is";

    // The empty list's question names the device by its port's short name.
    probe.phoneNumbers().setText ({});
    click (probe.writeButton());
    auto* question = dynamic_cast<ui::QuestionBox*> (showingAlert());
    ASSERT_NE (question, nullptr);
    const auto shown = question->getShownLines().joinIntoString (" ");
    EXPECT_TRUE (shown.contains ("the VX40 on " + hostilePortFileShown)) << shown;
    ASSERT_TRUE (answerAlert ("No"));
}

TEST (WindowText, EachPlaceShowsControlCharactersAndBytesThatAreNotUtf8AsEscapes)
{
    const std::string hostile = "A\x1b]0;owned\x07\r\nB\xff";
    const juce::String hostileShown = "A\\x1b]0;owned\\x07\\r\\nB\\xff";

    ui::StatusBar status;
    ui::StatusBar fromJuce;

    protocol::UnitIdentity identity;
    identity.maker = "Orvek";
    identity.model = "VX40";
    identity.serialNumber = hostile;

    jobs::UnitResult result;
    result.identity = identity;
    result.job.outcome = jobs::Outcome::transferFailed;
    result.job.status = "ERROR: couldn't write file: " + hostile;

    jobs::Target target;
    target.portName = L"/dev/p\x1b[2J\r\nq";
    target.displayName = L"VX40 \x1b[2J\x07\r\nq";
    ui::UnitApplyRow row (target, true);
    row.showOutcome (ui::unitOutcomeText (result), false);

    auto question = std::make_unique<ui::QuestionBox> ("Apply unit", "Write to " + juce::String::fromUTF8 ("q\x1b[2J\x07\rz")
                                                                         + "?\nSecond line", juce::MessageBoxIconType::QuestionIcon, nullptr);
    auto listing = std::make_unique<ui::QuestionBox> ("Apply unit", "Write to these?", juce::MessageBoxIconType::QuestionIcon, nullptr,
                                                      ui::QuestionBox::defaultTextWidth,
                                                      juce::StringArray ({ juce::String (target.displayName.c_str()) }));

    struct Case
    {
        const char* what;
        juce::String shown;
        juce::String expected;
    };

    status.setText (ui::shownText (result.job.status));
    fromJuce.setText ("Status " + juce::String::fromUTF8 ("\x1b[2J\x07\r\n"));

    const Case cases[] = {
        { "the status line, from a job's status", status.getText(), "ERROR: couldn't write file: " + hostileShown },
        { "the status line, from any text",      fromJuce.getText(), "Status \\x1b[2J\\x07\\r\\n" },
        { "a row's name",                        UnitApplyRowProbe { row }.nameShown(), "VX40 \\x1b[2J\\x07\\r\\nq" },
        { "a row's outcome",                     row.outcomeText(), "ERROR: couldn't write file: " + hostileShown },
        { "a unit's identity",                   ui::identityText (identity), "Orvek VX40, firmware unknown, serial " + hostileShown },
        { "a question's list of units",          listing->getListed().joinIntoString ("|"), "VX40 \\x1b[2J\\x07\\r\\nq" },
        { "a question, its own lines kept",      question->getShownLines().joinIntoString ("|"), "Write to q\\x1b[2J\\x07\\rz?|Second line" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (c.shown, c.expected);
        EXPECT_TRUE (showsAsItStands (c.shown)) << c.shown;
    }
}

} // namespace vx40::test
