// The numbers in the device's answers, the answer line scanner, the phone
// list's editor text and safe file names.

#include <protocol/AnswerLines.h>
#include <protocol/AnswerParsing.h>
#include <protocol/DeviceFileName.h>
#include <protocol/FileText.h>
#include <protocol/OnScopeExit.h>

#include <gtest/gtest.h>


namespace vx40::test
{

namespace
{
    using Count = protocol::ConnectCount;
    // The default value is what a case expects when the answer has no CONNECT, or a CONNECT with
    // nothing but white space after it.
    const Count noCount {};
    // Expected when CONNECT is followed by something that is not a plain number, so that a garbled
    // count cannot pass for a missing one.
    const Count malformed { Count::Kind::malformed };
    Count bytes (uint64_t n)   { return { Count::Kind::count, n }; }

    /** The handle an open answer gives, or -1 when it gives none. */
    int handleOf (const std::string& answer)
    {
        // The kind is checked before the number, so a handle too large for an int also reads as -1
        // here. A test that must tell the two apart has to ask parseOpenHandle itself. A handle of
        // 0 comes through as 0.
        const auto h = protocol::parseOpenHandle (answer);
        return h.kind == protocol::OpenHandle::Kind::handle ? h.handle : -1;
    }
}

TEST (AnswerParsing, NumbersFollowTheKeywordAndWhiteSpace)
{
    // Each answer goes through both parsers, so a row also shows that neither takes the other's
    // keyword for its own: "+FSOPEN: 3 CONNECT 4" must give handle 3 and count 4.
    struct Case { std::string answer; int handle; Count count; };

    const Case cases[] = {
        { "\r\n+FSOPEN: 12\r\n\r\nOK\r\n",  12, noCount },
        { "FSOPEN:12",                      -1, noCount },   // no white space
        { "fsopen: 12",                     -1, noCount },   // case counts
        { "\r\nERROR\r\n",                  -1, noCount },
        { "",                               -1, noCount },
        { "+FSOPEN: 0",                      0, noCount },   // returned as is; callers refuse it
        { "+FSOPEN:\t 007",                  7, noCount },
        { "CONNECT   0",                    -1, bytes (0) },
        { "CONNECT",                        -1, noCount },
        { "CONNECT \t",                     -1, noCount },
        { "CONNECT5",                       -1, malformed },
        { "CONNECT x 5",                    -1, malformed },
        { "+CONNECT 512",                   -1, bytes (512) },
        { "+FSOPEN: 3 CONNECT 4",            3, bytes (4) },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (handleOf (c.answer), c.handle) << c.answer;
        EXPECT_EQ (protocol::parseConnectCount (c.answer), c.count) << c.answer;
    }
}

TEST (AnswerParsing, AHandleTooLargeForAnIntIsToldApartAndACountIsDigitsOnly)
{
    // 2147483647 is the largest 32-bit int and must still be a handle. One more must be reported
    // by its kind instead of wrapping to a negative number; handleOf would show only -1 for it.
    EXPECT_EQ (handleOf ("+FSOPEN: 2147483647"), 2147483647);
    EXPECT_EQ (protocol::parseOpenHandle ("+FSOPEN: 2147483648").kind, protocol::OpenHandle::Kind::tooLarge);

    // Digits, as many as a uint64_t holds, and white space around them: a
    // count, however large (the caller refuses one over any file's size).
    // Anything else is no count at all, never a number read from part of it.
    const std::pair<std::string, Count> cases[] = {
        { "CONNECT 2147483648",           bytes (2147483648) },
        { "CONNECT 99999999999",          bytes (99999999999) },
        { "CONNECT 9999999999999999999",  bytes (9999999999999999999u) },   // 19 digits
        { "CONNECT 5 ",                   bytes (5) },
        { "CONNECT 00000000000000000005", malformed },   // 20 digits
        { "CONNECT 99999999999999999999999999", malformed },
        { "CONNECT -1",                   malformed },
        { "CONNECT +5",                   malformed },
        { "CONNECT 1e9",                  malformed },
        { "CONNECT 0x10",                 malformed },
        { "CONNECT 5 bytes",              malformed },
        { "CONNECT 1.5",                  malformed },
    };

    // The limit is on the number of digits, not on the value. Nineteen digits fit a uint64_t
    // whatever they are, since its maximum has twenty, so 9999999999999999999 is a count while 5
    // padded with zeros to twenty digits is malformed.
    for (const auto& [line, count] : cases)
        EXPECT_EQ (protocol::parseConnectCount (line), count) << line;
}

TEST (AnswerLines, EachWholeLineIsHandedOutOnceWithoutItsLineEnd)
{
    // The string plays a receive buffer that only grows. The reader remembers how far it has read,
    // so each call must be given the same bytes, with new ones only added at the end. The buffer
    // stops here between the CR and the LF of one line end.
    std::string answer = "\r\n+FSOPEN: 1\r";
    protocol::AnswerLineReader lines;

    EXPECT_EQ (lines.next (answer), std::string_view (""));
    EXPECT_EQ (lines.next (answer), std::nullopt) << "its line feed has not arrived";

    // The first byte completes the pending CR LF, and only then is the handle line handed out. The
    // next two lines end in a lone LF and in CR LF, and both count as whole lines.
    answer += "\n# OK\nOK\r\n";
    EXPECT_EQ (lines.next (answer), std::string_view ("+FSOPEN: 1"));
    EXPECT_EQ (lines.next (answer), std::string_view ("# OK"));
    const auto ok = lines.next (answer);
    ASSERT_TRUE (ok.has_value());
    EXPECT_EQ (protocol::resultCodeOf (*ok), protocol::ResultCode::ok);
    EXPECT_EQ (lines.next (answer), std::nullopt);
    // All 23 bytes are used up, the last line end included, so whatever arrives next starts
    // exactly at the reader's position.
    EXPECT_EQ (lines.position(), answer.size());

    // A result code has to be the whole line. Text after OK, even a single space, makes it an
    // ordinary line, which keeps list comments from ending an answer.
    EXPECT_EQ (protocol::resultCodeOf ("# OK to call"), protocol::ResultCode::none);
    EXPECT_EQ (protocol::resultCodeOf ("ERROR"), protocol::ResultCode::error);
    EXPECT_EQ (protocol::resultCodeOf ("OK "), protocol::ResultCode::none);
}

TEST (AnswerLines, TheEchoOfACommandIsItsLineAndTheLineEndItCameBackWith)
{
    const std::string command = "AT+FSREAD=3";

    // The echo has three outcomes: a length to skip, 0 when the answer does not start with an
    // echo, and nullopt while more bytes are needed to decide. The command has 11 characters, so
    // an echo ended by CR LF is 13 long and one ended by a single character is 12.
    struct Case { std::string answer; std::optional<std::size_t> echo; };

    const Case cases[] = {
        { "AT+FSREAD=3\r\n\r\nCONNECT 5\r\n", 13 },
        { "AT+FSREAD=3\r\r\nCONNECT 5\r\n", 12 },   // CR alone, then the answer's own CR LF
        { "AT+FSREAD=3\rOK\r\n", 12 },
        { "AT+FSREAD=3\n\r\nOK\r\n", 12 },
        { "AT+FSREAD=3\r\n", 13 },
        { "AT+FSREAD=3\r", std::nullopt },             // CR LF, or CR alone: the next byte tells
        { "AT+FSREAD=3", std::nullopt },
        { "AT+FSR", std::nullopt },
        { "\r\nCONNECT 5\r\n", 0 },                   // no echo
        { "\r", 0 },
        { "AT+FSREAD=31\r\n", 0 },                     // a longer line
        { "AT+FSREAD=4\r\n", 0 },
        { "ATE0\r\n", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (protocol::echoLength (c.answer, command), c.echo) << c.answer;
}

TEST (FileText, TheEditorShowsTheListTrimmedWithLineFeeds)
{
    struct Case { const char* name; std::string bytes; std::string text; };

    // Outer white space goes, each line end becomes one LF, and one LF closes the text, so even an
    // empty file gives "\n". The literal "12\0" "34" is split because \034 would be read as one
    // octal escape, and its length is passed because the zero would otherwise end the string.
    const Case cases[] = {
        { "number and comment", "+49 30 1234567\r\n# Night\r\n", "+49 30 1234567\n# Night\n" },
        { "lines holding OK and CONNECT are list lines",
          "+49 30 1234567\r\n# OK to call after 9\r\nCONNECT 5\r\n", "+49 30 1234567\n# OK to call after 9\nCONNECT 5\n" },
        { "empty", "", "\n" },
        { "white space only", " \r\n\t\r\n", "\n" },
        { "blank lines inside kept, outer ones dropped", "\r\n1\r\n\r\n2\r\n\r\n", "1\n\n2\n" },
        { "lone CR becomes LF", "1\r2", "1\n2\n" },
        { "UTF-8 text", "# K\xc3\xb6ln", "# K\xc3\xb6ln\n" },
        { "Latin-1 when it is not UTF-8", "# K\xf6ln", "# K\xc3\xb6ln\n" },
        { "a zero byte ends the text", std::string ("12\0" "34", 5), "12\n" },
        // C0 80 would decode to a zero character that cut the text inside
        // JUCE's string, past the CR that the line ends were to replace.
        { "an overlong zero is not UTF-8, and its CR becomes LF", "\xc0\x80\x04\r\x05NN",
          "\xc3\x80\xc2\x80\x04\n\x05NN\n" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (protocol::extractFileText (c.bytes), c.text) << c.name;
}

TEST (DeviceFileName, RefusesWhatWouldChangeTheCommand)
{
    // Spaces and UTF-8 bytes are allowed. The bytes of the umlaut are above 0x7f, and negative
    // where char is signed, so a check for control characters must not catch them.
    EXPECT_TRUE (protocol::isValidDeviceFileName ("phone_numbers.txt"));
    EXPECT_TRUE (protocol::isValidDeviceFileName (" spaced name.txt"));
    EXPECT_TRUE (protocol::isValidDeviceFileName ("K\xc3\xb6ln.txt"));

    // In the open command a comma separates the name from the mode, and a line break would end the
    // command and begin another. The last name needs its length of 5, or it would stop at the zero
    // and be the valid name "nul".
    for (const auto& bad : { std::string(), std::string ("x,1"), std::string ("a\r\nAT+FSOPEN=b"),
                                   std::string ("a\nb"), std::string ("tab\tname"), std::string ("del\x7f"),
                                   std::string ("nul\0x", 5) })
        EXPECT_FALSE (protocol::isValidDeviceFileName (bad)) << bad;
}

TEST (OnScopeExit, RunsOnceOnNormalExitAndWhileAnExceptionPasses)
{
    int calls = 0;

    {
        // The inner braces end the guard's life before the count is checked.
        protocol::OnScopeExit guard ([&calls] { ++calls; });
    }
    EXPECT_EQ (calls, 1);

    try
    {
        protocol::OnScopeExit guard ([&calls] { ++calls; });
        throw std::runtime_error ("the transfer failed");
    }
    catch (const std::runtime_error&)
    {
        // Unwinding destroys the guard before the handler's body starts, so the second call has
        // already been made here.
        EXPECT_EQ (calls, 2);
    }

    EXPECT_EQ (calls, 2);
}

} // namespace vx40::test
