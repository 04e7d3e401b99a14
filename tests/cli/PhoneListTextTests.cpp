// Whether a phone list holds a number: the rule by which the window and
// vx40ctl refuse to write a list that would empty the device's.

#include <jobs/PhoneListText.h>

#include <gtest/gtest.h>

namespace vx40::test
{

// Empty means that every line is blank or a comment. A line ends at LF, CR or both, and a comment
// may follow blanks; any other byte makes the list count as not empty.
TEST (PhoneListText, AListOfOnlyBlankAndCommentLinesIsEmpty)
{
    struct Case { const char* what; std::string bytes; bool empty; };

    // In "# a\r+49 30 1\n" the CR ends the comment, so the number stands on a line of its own and
    // the result is false. A byte order mark is skipped at the very start only. The zero byte
    // needs its explicit length, or the string would be empty.
    const Case cases[] = {
        { "no bytes", "", true },
        { "line ends only", "\n\r\n\r\r\n", true },
        { "blanks and tabs", "  \t\n\t \r\n \v\f ", true },
        { "comments", "# Night shift\r\n#+49 30 1234\n", true },
        { "comments after blanks", "   # indented\n\t#tab\n", true },
        { "a comment without a line end", "# only", true },
        { "a byte order mark before a comment", "\xEF\xBB\xBF# list\n", true },
        { "a byte order mark alone", "\xEF\xBB\xBF", true },
        { "a comment holding a CR ends there", "# a\r+49 30 1\n", false },

        { "one number", "+49 30 1234", false },
        { "a number after comments", "# Night shift\n\n+49 30 1234\n", false },
        { "a number after blanks", "   +49 30 1234\n", false },
        { "anything but a comment counts", "x\n", false },
        { "a number after a lone CR", "#a\r\r1", false },
        { "a zero byte", std::string ("\0", 1), false },
        { "a byte order mark further on is text", "\n\xEF\xBB\xBF", false },
        { "a hash after text is no comment", "1 # one\n", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (jobs::isEmptyPhoneList (c.bytes), c.empty) << c.what;
}

} // namespace vx40::test
