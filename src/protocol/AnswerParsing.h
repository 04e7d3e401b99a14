#pragma once

// Recognising the device's answers: words are found by a case-sensitive
// substring search anywhere in the answer, numbers by a regular expression
// (the first match counts).

#include <cstddef>
#include <optional>
#include <string>

/** True when the word occurs anywhere in the answer. */
bool answerContains (const std::string& answer, const char* word);

/** The handle from an open answer ("+FSOPEN: 3"), or -1 when there is none.
    Throws std::out_of_range when the digits do not fit into an int. */
int parseOpenHandle (const std::string& answer);

/** The byte count from a "CONNECT <n>" answer, or nothing when it has none.
    Throws std::out_of_range when the digits do not fit into an int. */
std::optional<int> parseConnectCount (const std::string& answer);

/** Where a text read's answer is: the announced count (if any) and where the
    data starts (just after the line holding "CONNECT"). */
struct TextReadAnswer
{
    bool hasConnectLine = false;
    std::optional<long long> announcedSize;   // from "CONNECT <n>"; may exceed an int
    std::size_t dataStart = 0;
};

/** Finds the first line holding "CONNECT" (up to its line feed) and its count,
    without throwing for any input. */
TextReadAnswer locateTextReadData (const std::string& answer);

/** True when `answer` holds a line that is exactly `word` ("OK" or "ERROR", a
    CR before the LF allowed) at or after `from`. */
bool hasResultLine (const std::string& answer, const char* word, std::size_t from = 0);
