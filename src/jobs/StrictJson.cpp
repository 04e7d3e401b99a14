/*
 * Parses a whole text as one JSON value by recursive descent and builds a tree of JsonValue that
 * owns its strings. One cursor, `at`, moves forward through the text; each parse method starts at
 * the first character of its construct and leaves the cursor just behind it. The first error
 * throws a Failure, which unwinds all nesting levels at once and is turned into the caller's
 * `problem` text at the entry point, so no partial tree gets out. The UTF-8 check has to come
 * before the parser, which copies string bytes without looking at their encoding.
 */
#include "StrictJson.h"

#include <cerrno>
#include <cstdlib>

namespace vx40::jobs
{

// A linear search in the order of the text. The parser refuses a repeated key, so in a parsed
// object the first match is the only one. The pointer refers into `members` and holds only while
// this value lives and its members are left alone; null means there is no such key.
const JsonValue* JsonValue::member (std::string_view key) const
{
    for (const auto& [name, value] : members)
        if (name == key)
            return &value;

    return nullptr;
}

namespace
{
    // Bounds the recursion, and with it the call stack, for input such as a long run of "[". The
    // outermost value has depth 0, so 64 arrays inside one another still parse (depths 0 to 63),
    // but a value within the innermost is refused.
    constexpr int maxDepth = 64;

    // Thrown by Parser::fail and caught in parseStrictJson; it does not leave this source file.
    struct Failure
    {
        std::string message;
    };

    class Parser
    {
    public:
        explicit Parser (std::string_view t) : text (t) {}

        // Only white space may stand around the single value: "[1] x" fails at byte 4. An empty
        // text fails in parseValue with "a value missing".
        JsonValue document()
        {
            skipSpace();
            auto value = parseValue (0);
            skipSpace();

            if (at < text.size())
                fail ("something after the JSON value");

            return value;
        }

    private:
        // The position is the cursor's, counted from 0. Where a character was consumed before it
        // was judged, as in hexQuad and parseString, that is the byte after the offending one.
        [[noreturn]] void fail (const std::string& what) const
        {
            throw Failure { what + " at byte " + std::to_string (at) };
        }

        void skipSpace()
        {
            while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
                ++at;
        }

        // Consumes `c` only when it is next, otherwise leaves the cursor alone, so a caller can
        // try one alternative after another. At the end of the text it returns false.
        bool take (char c)
        {
            if (at < text.size() && text[at] == c)
            {
                ++at;
                return true;
            }

            return false;
        }

        void expectWord (std::string_view word)
        {
            // substr stops at the end of the text, so a cut word such as "tru" compares unequal
            // instead of reading past it. What follows the word is left to the caller: in "truex"
            // the "x" fails as something after the value.
            if (text.substr (at, word.size()) != word)
                fail ("not a JSON value");

            at += word.size();
        }

        JsonValue parseValue (int depth)
        {
            if (depth >= maxDepth)
                fail ("nested too deeply");

            if (at >= text.size())
                fail ("a value missing");

            JsonValue value;

            // The first character decides the kind of value. "null" sets nothing, so it stays as a
            // fresh JsonValue is made, and "false" likewise leaves `boolean` at its initial value.
            // Any other character goes to parseNumber, which rejects what has no digits.
            switch (text[at])
            {
                case '{': parseObject (value, depth); break;
                case '[': parseArray (value, depth); break;
                case '"': value.type = JsonValue::Type::string; value.text = parseString(); break;
                case 't': expectWord ("true");  value.type = JsonValue::Type::boolean; value.boolean = true; break;
                case 'f': expectWord ("false"); value.type = JsonValue::Type::boolean; break;
                case 'n': expectWord ("null"); break;
                default:  parseNumber (value); break;
            }

            return value;
        }

        void parseObject (JsonValue& value, int depth)
        {
            value.type = JsonValue::Type::object;
            ++at;
            skipSpace();

            if (take ('}'))
                return;

            for (;;)
            {
                skipSpace();

                // Also refuses a comma before the closing brace: after "," the loop comes back
                // here and needs another key, so {"a":1,} fails.
                if (at >= text.size() || text[at] != '"')
                    fail ("a key in double quotes expected");

                auto key = parseString();

                if (value.member (key) != nullptr)
                    fail ("the key \"" + key + "\" twice");

                skipSpace();

                if (! take (':'))
                    fail ("':' expected");

                skipSpace();
                auto member = parseValue (depth + 1);
                value.members.emplace_back (std::move (key), std::move (member));
                skipSpace();

                if (take ('}'))
                    return;

                if (! take (','))
                    fail ("',' or '}' expected");
            }
        }

        void parseArray (JsonValue& value, int depth)
        {
            value.type = JsonValue::Type::array;
            ++at;
            skipSpace();

            if (take (']'))
                return;

            for (;;)
            {
                skipSpace();
                // A "]" right after a comma reaches parseValue as the start of a value and is
                // refused there, so [1,] fails while [] was taken above.
                value.items.push_back (parseValue (depth + 1));
                skipSpace();

                if (take (']'))
                    return;

                if (! take (','))
                    fail ("',' or ']' expected");
            }
        }

        // Reads exactly four hex digits, in either case, and leaves the cursor behind them. Each
        // digit shifts the earlier ones up by four bits: "00e9" gives 0xE9.
        uint32_t hexQuad()
        {
            if (at + 4 > text.size())
                fail ("a cut \\u escape");

            uint32_t code = 0;

            for (int i = 0; i < 4; ++i)
            {
                const auto c = text[at++];
                code <<= 4;

                if (c >= '0' && c <= '9')      code |= static_cast<uint32_t> (c - '0');
                else if (c >= 'a' && c <= 'f') code |= static_cast<uint32_t> (c - 'a' + 10);
                else if (c >= 'A' && c <= 'F') code |= static_cast<uint32_t> (c - 'A' + 10);
                else                           fail ("a bad \\u escape");
            }

            return code;
        }

        // Encodes one code point in one to four bytes, six bits in each byte after the first: 0xE9
        // becomes C3 A9. parseString passes no surrogates, and its pair formula ends at 0x10FFFF,
        // so four bytes are enough.
        static void appendUtf8 (std::string& out, uint32_t code)
        {
            if (code < 0x80)
                out += static_cast<char> (code);
            else if (code < 0x800)
            {
                out += static_cast<char> (0xC0 | (code >> 6));
                out += static_cast<char> (0x80 | (code & 0x3F));
            }
            else if (code < 0x10000)
            {
                out += static_cast<char> (0xE0 | (code >> 12));
                out += static_cast<char> (0x80 | ((code >> 6) & 0x3F));
                out += static_cast<char> (0x80 | (code & 0x3F));
            }
            else
            {
                out += static_cast<char> (0xF0 | (code >> 18));
                out += static_cast<char> (0x80 | ((code >> 12) & 0x3F));
                out += static_cast<char> (0x80 | ((code >> 6) & 0x3F));
                out += static_cast<char> (0x80 | (code & 0x3F));
            }
        }

        std::string parseString()
        {
            ++at;   // the opening quote
            std::string out;

            for (;;)
            {
                if (at >= text.size())
                    fail ("a string without its closing quote");

                const auto c = text[at++];

                if (c == '"')
                    return out;

                // The cast matters where char is signed: bytes from 0x80 up would be negative
                // there and be refused as control characters.
                if (static_cast<unsigned char> (c) < 0x20)
                    fail ("a control character in a string");

                if (c != '\\')
                {
                    out += c;   // the whole text is UTF-8, checked before
                    continue;
                }

                if (at >= text.size())
                    fail ("a cut escape");

                switch (text[at++])
                {
                    case '"':  out += '"'; break;
                    case '\\': out += '\\'; break;
                    case '/':  out += '/'; break;
                    case 'b':  out += '\b'; break;
                    case 'f':  out += '\f'; break;
                    case 'n':  out += '\n'; break;
                    case 'r':  out += '\r'; break;
                    case 't':  out += '\t'; break;
                    case 'u':
                    {
                        auto code = hexQuad();

                        if (code >= 0xDC00 && code <= 0xDFFF)
                            fail ("a lone low surrogate");

                        if (code >= 0xD800 && code <= 0xDBFF)
                        {
                            if (! (take ('\\') && take ('u')))
                                fail ("a lone high surrogate");

                            const auto low = hexQuad();

                            if (low < 0xDC00 || low > 0xDFFF)
                                fail ("a lone high surrogate");

                            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        }

                        appendUtf8 (out, code);
                        break;
                    }
                    default:
                        fail ("an unknown escape");
                }
            }
        }

        void parseNumber (JsonValue& value)
        {
            const auto start = at;
            take ('-');

            const auto digits = [this]
            {
                const auto from = at;
                while (at < text.size() && text[at] >= '0' && text[at] <= '9')
                    ++at;
                return at - from;
            };

            const auto intStart = at;
            const auto intDigits = digits();

            if (intDigits == 0)
                fail ("not a JSON value");

            // Refuses "01" and "-01", but "0", "-0" and "0.5" pass, as only the digits before the
            // point are counted.
            if (intDigits > 1 && text[intStart] == '0')
                fail ("a number with a leading zero");

            bool integral = true;

            if (take ('.'))
            {
                integral = false;
                if (digits() == 0)
                    fail ("a number without digits after its point");
            }

            if (take ('e') || take ('E'))
            {
                integral = false;
                if (! take ('+'))
                    take ('-');
                if (digits() == 0)
                    fail ("a number without digits in its exponent");
            }

            value.type = JsonValue::Type::number;
            // The spelling is kept as written, so a fraction or a large number loses no digits
            // here. The copy also gives strtoll the terminating zero that a string_view lacks.
            value.text = std::string (text.substr (start, at - start));

            if (integral)
            {
                // strtoll reports a value out of range through errno but does not clear it on
                // success, so it is cleared first. 9223372036854775808 is one too large: it
                // remains a valid number with its text, but `integer` is not assigned. The same
                // goes for "1.0" and "1e3", which are not `integral`.
                errno = 0;
                char* end = nullptr;
                const auto parsed = std::strtoll (value.text.c_str(), &end, 10);

                if (errno == 0 && end == value.text.c_str() + value.text.size())
                    value.integer = static_cast<int64_t> (parsed);
            }
        }

        std::string_view text;
        std::size_t at = 0;
    };
}

std::optional<JsonValue> parseStrictJson (std::string_view text, std::string& problem)
{
    // An empty `problem` goes with success, whatever the caller's string held before.
    problem.clear();

    if (! isValidUtf8 (text))
    {
        problem = "not UTF-8";
        return std::nullopt;
    }

    try
    {
        return Parser (text).document();
    }
    catch (const Failure& failure)
    {
        // Only Failure is caught; other exceptions, such as std::bad_alloc, pass on to the caller.
        problem = failure.message;
        return std::nullopt;
    }
}

} // namespace vx40::jobs
