// Recognising the device's answers, the phone-list text and safe file names.

#include <protocol/AnswerParsing.h>
#include <protocol/DeviceFileName.h>
#include <protocol/FileText.h>
#include <protocol/OnScopeExit.h>

#include <gtest/gtest.h>

#include <stdexcept>

TEST (AnswerParsing, NumbersFollowTheKeywordAndWhiteSpace)
{
    struct Case { std::string answer; int handle; std::optional<int> count; };

    const Case cases[] = {
        { "\r\n+FSOPEN: 12\r\n\r\nOK\r\n",  12, std::nullopt },
        { "FSOPEN:12",                      -1, std::nullopt },   // no white space
        { "fsopen: 12",                     -1, std::nullopt },   // case counts
        { "\r\nERROR\r\n",                  -1, std::nullopt },
        { "",                               -1, std::nullopt },
        { "+FSOPEN: 0",                      0, std::nullopt },   // returned as is; callers refuse it
        { "+FSOPEN:\t 007",                  7, std::nullopt },
        { "\r\nCONNECT   0\r\n",            -1, 0 },
        { "CONNECT",                        -1, std::nullopt },
        { "+CONNECT 512\r\n",               -1, 512 },
        { "RING\r\n+FSOPEN: 3\r\nCONNECT 4", 3, 4 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (parseOpenHandle (c.answer), c.handle) << c.answer;
        EXPECT_EQ (parseConnectCount (c.answer), c.count) << c.answer;
    }
}

TEST (AnswerParsing, NumbersTooLargeForAnIntRaise)
{
    EXPECT_EQ (parseOpenHandle ("+FSOPEN: 2147483647"), 2147483647);
    EXPECT_THROW (parseOpenHandle ("+FSOPEN: 2147483648"), std::out_of_range);
    EXPECT_THROW (parseConnectCount ("CONNECT 99999999999999999999"), std::out_of_range);
}

TEST (AnswerParsing, ResultLinesAreWholeLines)
{
    EXPECT_TRUE (hasResultLine ("\r\nOK\r\n", "OK"));
    EXPECT_TRUE (hasResultLine ("data\nOK\n", "OK"));
    EXPECT_FALSE (hasResultLine ("\r\nOK", "OK"));              // its line end has not arrived
    EXPECT_FALSE (hasResultLine ("# OK to call\r\n", "OK"));
    EXPECT_FALSE (hasResultLine ("\r\nOK\r\nmore", "OK", 4));   // only from the given offset
    EXPECT_TRUE (hasResultLine ("x\r\nERROR\r\n", "ERROR"));
}

TEST (FileText, TheTextIsWhatTheConnectLineAnnounces)
{
    struct Case { const char* name; std::string answer; juce::String text; };

    const std::string list = "+49 30 1234567\r\n# OK to call after 9\r\n\r\n+49 40 7654321";

    const Case cases[] = {
        { "number and comment",
          "\r\nCONNECT 27\r\n+49 30 1234567\r\n# Night\r\n\r\nOK\r\n", "+49 30 1234567\n# Night\n" },
        { "lines holding OK and CONNECT are data",
          "\r\nCONNECT " + std::to_string (list.size()) + "\r\n" + list + "\r\nOK\r\n",
          "+49 30 1234567\n# OK to call after 9\n\n+49 40 7654321\n" },
        { "a CONNECT line inside the data",
          "\r\nCONNECT 19\r\nCONNECT 5\r\n# RING\r\nOK\r\n", "CONNECT 5\n# RING\n" },
        { "no CONNECT line", "\r\nERROR\r\n", "\n" },
        { "empty answer", "", "\n" },
        { "white space only", "\r\nCONNECT 5\r\n \r\n\t\r\nOK\r\n", "\n" },
        { "blank lines inside kept, outer ones dropped",
          "\r\nCONNECT 10\r\n\r\n1\r\n\r\n2\r\n\r\nOK\r\n", "1\n\n2\n" },
        { "lone CR becomes LF", "\r\nCONNECT 3\r\n1\r2\r\nOK\r\n", "1\n2\n" },
        { "no count: up to the last OK line",
          "\r\nCONNECT\r\n1\r\n# OK\r\nOK\r\n2\r\nOK\r\n", "1\n# OK\nOK\n2\n" },
        { "no count, no OK: everything after CONNECT",
          "\r\nCONNECT\r\n1\r\n2", "1\n2\n" },
        { "UTF-8 text", "\r\nCONNECT 8\r\n# K\xc3\xb6ln\r\nOK\r\n", juce::String::fromUTF8 ("# K\xc3\xb6ln\n") },
        { "a zero byte ends the text", std::string ("\r\nCONNECT 5\r\n12\0" "34\r\nOK\r\n", 24), "12\n" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (extractFileText (c.answer), c.text) << c.name;
}

TEST (FileText, HugeOrCutCountsTakeWhatIsThere)
{
    EXPECT_EQ (extractFileText ("\r\nCONNECT 99999999999999999999999\r\n123"), "123\n");
    EXPECT_EQ (extractFileText ("\r\nCONNECT 100\r\n123\r\n"), "123\n");
}

TEST (DeviceFileName, RefusesWhatWouldChangeTheCommand)
{
    EXPECT_TRUE (isValidDeviceFileName ("phone_numbers.txt"));
    EXPECT_TRUE (isValidDeviceFileName (" spaced name.txt"));
    EXPECT_TRUE (isValidDeviceFileName ("K\xc3\xb6ln.txt"));

    for (const auto& bad : { std::string(), std::string ("x,1"), std::string ("a\r\nAT+FSOPEN=b"),
                                   std::string ("a\nb"), std::string ("tab\tname"), std::string ("del\x7f"),
                                   std::string ("nul\0x", 5) })
        EXPECT_FALSE (isValidDeviceFileName (bad)) << bad;
}

TEST (OnScopeExit, RunsOnceOnNormalExitAndWhileAnExceptionPasses)
{
    int calls = 0;

    {
        OnScopeExit guard ([&calls] { ++calls; });
    }
    EXPECT_EQ (calls, 1);

    try
    {
        OnScopeExit guard ([&calls] { ++calls; });
        throw "[ERROR]:something";
    }
    catch (const char*)
    {
        EXPECT_EQ (calls, 2);
    }

    EXPECT_EQ (calls, 2);
}
