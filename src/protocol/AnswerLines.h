#pragma once

// Reading the device's answers line by line as they grow, looking at each
// line once (an answer of a megabyte is never scanned again from its start).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vx40::protocol
{

/** The result code that ends an answer: a line that is exactly "OK" or "ERROR". */
enum class ResultCode { none, ok, error };

/** The result code of one line (its CR LF already taken off). */
ResultCode resultCodeOf (std::string_view line);

/** How many bytes at the start of `answer` are the device's echo of the command
    line `command` (given without its line end): the line itself and the line end
    it came back with, "\r\n", or "\r" or "\n" alone (a modem echoes the CR that
    ends a command and may leave out the LF). 0 when the answer does not start
    with the echo; nothing while too few bytes have come to tell. */
std::optional<std::size_t> echoLength (std::string_view answer, std::string_view command);

/** Hands out the complete lines of a growing answer, in order, each once. */
class AnswerLineReader
{
public:
    explicit AnswerLineReader (std::size_t from = 0) : nextLineStart (from) {}

    /** The next line whose line feed has arrived, without its CR LF; nothing
        until one has. The view points into `answer`: use it before the answer grows. */
    std::optional<std::string_view> next (const std::string& answer);

    /** Where the line after the last one handed out starts. */
    std::size_t position() const noexcept   { return nextLineStart; }

private:
    std::size_t nextLineStart;
    std::size_t searchedUpTo = 0;
};

} // namespace vx40::protocol
