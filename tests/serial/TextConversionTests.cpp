// Text between UTF-8 and wide strings: the one converter every layer uses.
// The same table runs on Linux (wchar_t holds UTF-32) and under Wine
// (wchar_t holds UTF-16, where a bell needs a surrogate pair).

#include <serial/TextConversion.h>

#include <gtest/gtest.h>

#include <string>

namespace vx40::test
{

namespace
{
    const std::string fffd = "\xEF\xBF\xBD";
}

TEST (TextConversion, CharactersOfEveryLengthGoBothWaysUnchanged)
{
    struct Case
    {
        const char* utf8;
        const wchar_t* wide;
    };

    const Case cases[] = {
        { "COM5", L"COM5" },
        { "/dev/ttyUSB0", L"/dev/ttyUSB0" },
        { "K\xC3\xBC" "che", L"K\u00FC" L"che" },                           // two bytes
        { "\xE2\x82\xAC 5", L"\u20AC 5" },                                   // three bytes
        { "gong \xF0\x9F\x94\x94.mp3", L"gong \U0001F514.mp3" },             // four bytes: beyond the BMP
        { "\xF0\x9F\x94\x94\xF0\x9F\x94\x94", L"\U0001F514\U0001F514" },     // two in a row
        { "\xF4\x8F\xBF\xBF", L"\U0010FFFF" },                               // the last character
        { "", L"" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.utf8);
        EXPECT_EQ (serial::text::utf8ToWide (c.utf8), std::wstring (c.wide));
        EXPECT_EQ (serial::text::toUtf8 (c.wide), std::string (c.utf8));

        std::string strict;
        EXPECT_TRUE (serial::text::wideToUtf8 (c.wide, strict));
        EXPECT_EQ (strict, std::string (c.utf8));
    }
}

TEST (TextConversion, BytesThatAreNoUtf8BecomeOneReplacementEach)
{
    struct Case
    {
        std::string utf8;
        std::wstring wide;
    };

    const Case cases[] = {
        { "\xFF", L"\uFFFD" },
        { "a\xFF" "b", L"a\uFFFD" L"b" },
        { "\xE2\x82", L"\uFFFD\uFFFD" },                  // cut off
        { "\xC0\xAF", L"\uFFFD\uFFFD" },                  // overlong '/'
        { "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD" },        // a surrogate written as UTF-8
        { "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD" },   // past U+10FFFF
        { "\xF0\x9F\x94", L"\uFFFD\uFFFD\uFFFD" },        // a bell cut short
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (c.utf8));
        EXPECT_EQ (serial::text::utf8ToWide (c.utf8), c.wide);
    }
}

TEST (TextConversion, WideTextThatIsNoUnicodeIsRefusedForNamesAndReplacedForShowing)
{
    const std::wstring loneHigh = L"a" + std::wstring (1, static_cast<wchar_t> (0xD83D)) + L"b";
    const std::wstring loneLow = L"a" + std::wstring (1, static_cast<wchar_t> (0xDD14));
    const std::wstring swapped = std::wstring (1, static_cast<wchar_t> (0xDD14)) + std::wstring (1, static_cast<wchar_t> (0xD83D));
    const std::wstring withNul = std::wstring (L"COM") + L'\0' + L"5";

    std::string out;
    EXPECT_FALSE (serial::text::wideToUtf8 (loneHigh, out));
    EXPECT_FALSE (serial::text::wideToUtf8 (loneLow, out));
    EXPECT_FALSE (serial::text::wideToUtf8 (swapped, out));
    EXPECT_FALSE (serial::text::wideToUtf8 (withNul, out));

    EXPECT_EQ (serial::text::toUtf8 (loneHigh), "a" + fffd + "b");
    EXPECT_EQ (serial::text::toUtf8 (loneLow), "a" + fffd);
    EXPECT_EQ (serial::text::toUtf8 (swapped), fffd + fffd);
}

} // namespace vx40::test
