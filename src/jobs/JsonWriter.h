#pragma once

// The one JSON writer of the program: vx40ctl's --json and the job log both
// write through it. It writes JSON as RFC 8259 has it, whatever bytes a name,
// a path or a device's answer holds:
//
// - every control character (0x00-0x1F) as \u00XX, or as \b \f \n \r \t;
//   quotes and backslashes escaped; DEL and everything past ASCII as it is;
// - text is taken as raw UTF-8 bytes: a sequence that is not UTF-8 (a lone
//   0xFF, a cut sequence, an overlong form, a surrogate) becomes U+FFFD, so
//   every line is valid UTF-8. (A juce::String made from such bytes has lost
//   them already; this is why the writer takes bytes.)
// - numbers are integers, or seconds with exactly three decimals.

#include <cstdint>
#include <string>
#include <string_view>

namespace vx40::jobs
{

/** `utf8` as a JSON string, quotes included. */
std::string jsonString (std::string_view utf8);

/** Seconds as a JSON number with exactly three decimals: "9.325" (never
    "9.324999999999999"), with a decimal point whatever the locale says. Past
    a million hours (a clock gone wrong) the text is that limit's; what is not
    a number at all is "0.000". */
std::string jsonSeconds (double seconds);

class JsonArray;

/** One JSON object on one line, its members in the order they are added. */
class JsonObject
{
public:
    JsonObject& add (std::string_view key, std::string_view utf8);
    JsonObject& add (std::string_view key, const char* utf8)   { return add (key, std::string_view (utf8)); }
    JsonObject& add (std::string_view key, const std::string& utf8)   { return add (key, std::string_view (utf8)); }
    JsonObject& add (std::string_view key, int64_t number);
    JsonObject& add (std::string_view key, uint64_t number);
    JsonObject& add (std::string_view key, int number)   { return add (key, static_cast<int64_t> (number)); }
    JsonObject& add (std::string_view key, bool value);
    JsonObject& addNull (std::string_view key);
    JsonObject& addSeconds (std::string_view key, double seconds);

    /** A member whose value is an object or an array of its own. */
    JsonObject& add (std::string_view key, const JsonObject& object);
    JsonObject& add (std::string_view key, const JsonArray& array);

    /** `more`'s members, in their order, after this object's: one object made
        of two (a run's usual members and what a unit job adds to them). */
    JsonObject& addMembers (const JsonObject& more);

    /** "{...}": the object alone. */
    std::string text() const;

    /** "{...}\n": one line of JSON Lines. */
    std::string line() const   { return text() + "\n"; }

private:
    JsonObject& member (std::string_view key, std::string_view json);

    std::string members;
};

/** How a JSON array separates its elements: "[a, b]" as objects separate
    their members, or "[a,b]" as a bundle's manifest has always had them. */
enum class JsonSpacing
{
    spaced,
    compact
};

/** One JSON array on one line, its elements in the order they are added. */
class JsonArray
{
public:
    explicit JsonArray (JsonSpacing spacingToUse = JsonSpacing::spaced) : spacing (spacingToUse) {}

    JsonArray& add (const JsonObject& object);
    JsonArray& add (std::string_view utf8);
    JsonArray& add (const char* utf8)          { return add (std::string_view (utf8)); }
    JsonArray& add (const std::string& utf8)   { return add (std::string_view (utf8)); }

    /** "[...]". */
    std::string text() const;

private:
    JsonArray& element (std::string_view json);

    JsonSpacing spacing;
    std::string elements;
};

} // namespace vx40::jobs
