// The list's unified diff against GNU diff's own (diff -u), on the changes a
// list goes through: a number changed, added at the top, removed at the end,
// two changes far apart (two hunks) and near (one), a last line without its
// line break, a list emptied. And a unit's list that holds escape sequences,
// shown as text rather than sent to the terminal.

#include "ChildProcess.h"
#include "TemporaryDirectory.h"
#include "TestBytes.h"

#include <jobs/ListDiff.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx40::test
{

namespace
{
    std::string numbers (int from, int count)
    {
        std::string text;
        for (int i = from; i < from + count; ++i)
            text += "+49 30 " + std::to_string (1000000 + i) + "\n";
        return text;
    }
}

TEST (ListDiff, IsWhatDiffUPrints)
{
    struct Case
    {
        const char* name;
        std::string unit;
        std::string bundle;
    };

    auto changedTwice = numbers (0, 30);
    changedTwice.replace (changedTwice.find ("1000002"), 7, "2000002");
    changedTwice.replace (changedTwice.find ("1000025"), 7, "2000025");
    auto changedNear = numbers (0, 30);
    changedNear.replace (changedNear.find ("1000010"), 7, "2000010");
    changedNear.replace (changedNear.find ("1000017"), 7, "2000017");

    const std::vector<Case> cases = {
        { "one number changed", numbers (0, 10), [] { auto t = numbers (0, 10); t.replace (t.find ("1000005"), 7, "1000555"); return t; }() },
        { "added at the top", numbers (0, 8), "# site A\n+49 30 9\n" + numbers (0, 8) },
        { "removed at the end", numbers (0, 8), numbers (0, 5) },
        { "two changes far apart", numbers (0, 30), changedTwice },
        { "two changes near", numbers (0, 30), changedNear },
        { "no line break at the end", numbers (0, 4) + "+49 30 7", numbers (0, 4) + "+49 30 7\n" },
        { "emptied", numbers (0, 3), "" },
        { "from nothing", "", numbers (0, 3) },
        { "CR LF", "a\r\nb\r\nc\r\n", "a\r\nB\r\nc\r\n" },
    };

    TemporaryDirectory scratch { "vx40-listdiff" };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        writeFileContents (scratch / "unit", testCase.unit);
        writeFileContents (scratch / "bundle", testCase.bundle);

        ChildSetup setup;
        setup.arguments = { "-u", "--label", "u", "--label", "b", (scratch / "unit").string(), (scratch / "bundle").string() };
        const auto gnu = ChildProcess ("/usr/bin/diff", setup).wait();
        ASSERT_EQ (gnu.exitStatus, 1) << gnu.err;

        EXPECT_EQ (jobs::unifiedDiff (testCase.unit, testCase.bundle, "u", "b"), gnu.out);
    }

    EXPECT_EQ (jobs::unifiedDiff (numbers (0, 5), numbers (0, 5), "u", "b"), "");
}

TEST (ListDiff, ControlCharactersOfAUnitsListAreShownNotSent)
{
    const auto diff = jobs::unifiedDiff ("+49 30 1\n\x1b]0;owned\x07\n\xc2\x9b" "2J\tx\n", "+49 30 1\n", "u", "b");
    EXPECT_EQ (diff, "--- u\n+++ b\n@@ -1,3 +1 @@\n +49 30 1\n-\\x1b]0;owned\\x07\n-\\xc2\\x9b2J\tx\n");
}

} // namespace vx40::test
