// The strict JSON reader takes what RFC 8259 calls JSON and nothing else.

#include <jobs/StrictJson.h>

#include <gtest/gtest.h>

#include <string>

namespace vx40::test
{

// Each text is parsed on its own, and both results must agree: a value comes back exactly when the
// problem text stays empty, so a refusal without a reason fails too.
TEST (StrictJson, TakesOnlyJsonAndNothingAfterIt)
{
    struct Case
    {
        std::string text;
        bool taken;
    };

    // The two texts with a NUL give their length, since a plain literal would end at the NUL and
    // the last would become the valid "{}". The nesting pair puts the depth limit between 60 and
    // 64: 60 open arrays pass, 65 don't.
    const Case cases[] = {
        { R"({"a": [1, -2.5e3, true, false, null, "x\u00e9\ud83d\ude00"]})", true },
        { " \r\n\t{} \n", true },
        { "[]", true },
        { "\"\xc3\xa9\"", true },
        { "", false },
        { "   ", false },
        { "{'a': 1}", false },
        { "{\"a\": 1} x", false },
        { "{}{}", false },
        { "{\"a\": 1, \"a\": 2}", false },
        { "{\"a\": 1,}", false },
        { "[1,]", false },
        { "[01]", false },
        { "[1.]", false },
        { "[.5]", false },
        { "[NaN]", false },
        { "[Infinity]", false },
        { "[+1]", false },
        { "{\"a\": 1} // comment", false },
        { "[\"\\ud800\"]", false },
        { "[\"\\udc00\"]", false },
        { "[\"\\x41\"]", false },
        { "[\"tab\tinside\"]", false },
        { std::string ("[\"a\0b\"]", 7), false },
        { std::string ("{}\0", 3), false },
        { "[\"\xff\"]", false },
        { "[\"\xc0\xaf\"]", false },
        { "[\"\xed\xa0\x80\"]", false },
        { "[\"cut", false },
        { std::string (65, '[') + std::string (65, ']'), false },
        { std::string (60, '[') + std::string (60, ']'), true },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.text);
        // Fresh for each case, so a reason left by one refusal can't count against the next text.
        std::string problem;
        const auto value = jobs::parseStrictJson (testCase.text, problem);
        EXPECT_EQ (value.has_value(), testCase.taken) << problem;
        EXPECT_EQ (problem.empty(), testCase.taken);
    }
}

TEST (StrictJson, GivesTheValuesAsWritten)
{
    std::string problem;
    const auto value = jobs::parseStrictJson (R"({"n": 64, "big": 99999999999999999999, "s": "a\"\\\/\n\u00e9\ud83d\ude00", "f": 1.5})", problem);
    ASSERT_TRUE (value.has_value()) << problem;

    // Asserted, not expected, because the next line dereferences the pointer.
    ASSERT_NE (value->member ("n"), nullptr);
    EXPECT_EQ (value->member ("n")->integer, 64);
    EXPECT_EQ (value->member ("big")->integer, std::nullopt) << "too large for an int64: no integer";
    EXPECT_EQ (value->member ("f")->integer, std::nullopt);
    EXPECT_EQ (value->member ("s")->text, "a\"\\/\n\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ (value->member ("missing"), nullptr);
}

} // namespace vx40::test
