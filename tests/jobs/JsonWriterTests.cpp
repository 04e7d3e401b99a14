// The JSON writer's output is read back by a strict parser (Python's json,
// run as a process), never by our own code: what must hold is that every
// other program takes it.

#include <jobs/JsonWriter.h>

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace vx40::test
{

namespace
{
    using jobs::JsonObject;

    // Reads JSON Lines from standard input with no leniency: NaN and Infinity
    // are refused, as are lone surrogates (which json.loads would take from a
    // "\ud800" escape) and anything that is not UTF-8. Prints, per line, the
    // hex of each string member's UTF-8, so the test compares bytes, each
    // after its key in ASCII JSON.
    const char* const strictReader = R"PY(
import json, sys
def refuse(name):
    raise ValueError("not JSON: " + name)
data = sys.stdin.buffer.read()
text = data.decode("utf-8", errors="strict")
for line in text.split("\n")[:-1]:
    value = json.loads(line, parse_constant=refuse)
    out = []
    for key, member in value.items():
        if isinstance(member, str):
            member.encode("utf-8", errors="strict")   # a lone surrogate raises here
            out.append(json.dumps(key) + "=" + member.encode("utf-8").hex())
        else:
            out.append(json.dumps(key) + "=" + json.dumps(member))
    print(" ".join(out))
)PY";

    ChildResult parseStrictly (const std::string& jsonLines)
    {
        ChildSetup setup;
        setup.arguments = { "-c", strictReader };
        setup.input = jsonLines;
        return ChildProcess ("/usr/bin/python3", setup).wait();
    }

    std::string hex (const std::string& bytes)
    {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (const auto c : bytes)
        {
            out += digits[static_cast<unsigned char> (c) >> 4];
            out += digits[static_cast<unsigned char> (c) & 15];
        }
        return out;
    }

    struct TextCase
    {
        std::string given;      // raw bytes handed to the writer
        std::string expected;   // the UTF-8 a strict parser must read back
    };

    std::vector<TextCase> textCases()
    {
        std::vector<TextCase> cases;

        // Every control character, alone and between letters.
        for (int c = 0; c < 0x20; ++c)
        {
            const std::string control (1, static_cast<char> (c));
            cases.push_back ({ control, control });
            cases.push_back ({ "a" + control + "b", "a" + control + "b" });
        }

        const std::string replacement = "\xEF\xBF\xBD";

        cases.push_back ({ "\x7F", "\x7F" });                                         // DEL
        cases.push_back ({ "say \"OK\"", "say \"OK\"" });
        cases.push_back ({ "C:\\Users\\t\\gong.mp3", "C:\\Users\\t\\gong.mp3" });
        cases.push_back ({ "\\u0041", "\\u0041" });                                   // not an escape
        cases.push_back ({ "gr\xC3\xBC\xC3\x9F", "gr\xC3\xBC\xC3\x9F" });             // two bytes a character
        cases.push_back ({ "\xE2\x82\xAC", "\xE2\x82\xAC" });                         // three
        cases.push_back ({ "bell \xF0\x9F\x94\x94", "bell \xF0\x9F\x94\x94" });       // four: past the BMP
        cases.push_back ({ "\xFF", replacement });                                    // a lone 0xFF
        cases.push_back ({ "a\xFF" "b", "a" + replacement + "b" });
        cases.push_back ({ "\xC3", replacement });                                    // cut at the end
        cases.push_back ({ "\xE2\x82" "x", replacement + replacement + "x" });         // cut in the middle
        cases.push_back ({ "\xC0\xAF", replacement + replacement });                  // overlong '/'
        cases.push_back ({ "\xED\xA0\x80", replacement + replacement + replacement }); // a surrogate's bytes
        cases.push_back ({ "\xF4\x90\x80\x80", replacement + replacement + replacement + replacement });   // past U+10FFFF
        cases.push_back ({ std::string ("nul\0inside", 10), std::string ("nul\0inside", 10) });
        cases.push_back ({ "", "" });
        return cases;
    }
}

TEST (JsonWriter, EveryTextComesBackFromAStrictParserAsValidUtf8)
{
    const auto cases = textCases();
    std::string lines;

    // Each text as a value and as a key, so both are escaped.
    for (const auto& c : cases)
        lines += JsonObject().add ("text", c.given).add ("key", "k").line();

    lines += JsonObject().add ("weird \"key\"\n\xFF", "v").line();

    const auto parsed = parseStrictly (lines);
    ASSERT_EQ (parsed.exitStatus, 0) << parsed.err;

    std::vector<std::string> got;
    for (std::size_t start = 0, end; (end = parsed.out.find ('\n', start)) != std::string::npos; start = end + 1)
        got.push_back (parsed.out.substr (start, end - start));

    ASSERT_EQ (got.size(), cases.size() + 1);

    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ (got[i], "\"text\"=" + hex (cases[i].expected) + " \"key\"=" + hex ("k"))
            << "case " << i << ": " << hex (cases[i].given);

    EXPECT_EQ (got.back(), R"("weird \"key\"\n\ufffd"=)" + hex ("v"));
}

TEST (JsonWriter, ALineNeverSpansTwoLinesAndHoldsNoRawControlCharacter)
{
    std::string allBytes;
    for (int c = 0; c < 256; ++c)
        allBytes += static_cast<char> (c);

    const auto line = JsonObject().add ("all", allBytes).line();

    ASSERT_EQ (line.back(), '\n');
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        EXPECT_GE (static_cast<unsigned char> (line[i]), 0x20) << "raw control character at " << i;

    EXPECT_EQ (parseStrictly (line).exitStatus, 0);
}

TEST (JsonWriter, NumbersAndSecondsAreJsonNumbers)
{
    struct SecondsCase { double seconds; const char* text; };
    const SecondsCase seconds[] = {
        { 9.324999999999999, "9.325" },
        { 0.0, "0.000" },
        { 0.0004, "0.000" },
        { 0.0005, "0.001" },
        { 59.9996, "60.000" },
        { 1234567.25, "1234567.250" },
        { -1.5, "-1.500" },
    };

    for (const auto& s : seconds)
        EXPECT_EQ (jobs::jsonSeconds (s.seconds), s.text) << s.seconds;

    EXPECT_EQ (jobs::jsonSeconds (std::numeric_limits<double>::quiet_NaN()), "0.000");
    EXPECT_EQ (jobs::jsonSeconds (std::numeric_limits<double>::infinity()), "3600000000.000");
    EXPECT_EQ (jobs::jsonSeconds (1e300), "3600000000.000");

    const auto line = JsonObject()
                          .add ("bytes", static_cast<uint64_t> (18446744073709551615ull))
                          .add ("count", -3)
                          .add ("ok", true)
                          .add ("no", false)
                          .addNull ("none")
                          .addSeconds ("seconds", 4.62)
                          .add ("nested", JsonObject().add ("a", "b"))
                          .line();

    EXPECT_EQ (line, "{\"bytes\": 18446744073709551615, \"count\": -3, \"ok\": true, \"no\": false, "
                     "\"none\": null, \"seconds\": 4.620, \"nested\": {\"a\": \"b\"}}\n");

    const auto parsed = parseStrictly (line);
    ASSERT_EQ (parsed.exitStatus, 0) << parsed.err;
    EXPECT_EQ (parsed.out, R"("bytes"=18446744073709551615 "count"=-3 "ok"=true "no"=false "none"=null )"
                          R"("seconds"=4.62 "nested"={"a": "b"})" "\n");
}

TEST (JsonWriter, ArraysAndJoinedObjectsAreSeparatedOnlyBetweenTheirParts)
{
    using jobs::JsonArray;
    using jobs::JsonSpacing;

    // The manifest's arrays are compact, every other array is spaced as
    // objects are: a separator before the first element, or after the last,
    // or none between, would change bytes that scripts and bundles hold.
    const auto two = [] (JsonSpacing spacing)
    {
        return JsonArray (spacing).add (JsonObject().add ("n", 1)).add ("tab\there").text();
    };

    EXPECT_EQ (JsonArray().text(), "[]");
    EXPECT_EQ (JsonArray (JsonSpacing::compact).add ("one").text(), "[\"one\"]");
    EXPECT_EQ (two (JsonSpacing::spaced), "[{\"n\": 1}, \"tab\\there\"]");
    EXPECT_EQ (two (JsonSpacing::compact), "[{\"n\": 1},\"tab\\there\"]");

    const auto run = [] { return JsonObject().add ("job", "unit apply").add ("bytes", 3); };
    EXPECT_EQ (run().addMembers (JsonObject().add ("tries", 2)).line(), "{\"job\": \"unit apply\", \"bytes\": 3, \"tries\": 2}\n");
    EXPECT_EQ (run().addMembers (JsonObject()).text(), run().text());
    EXPECT_EQ (JsonObject().addMembers (run()).text(), run().text());
    EXPECT_EQ (JsonObject().add ("files", JsonArray()).text(), "{\"files\": []}");
}

} // namespace vx40::test
