#pragma once

// What writing a local file (a unit bundle, a report) came to: written, or
// what went wrong. A result of its own rather than a text that is empty when
// it worked, so that a caller asks whether it worked and cannot take the
// empty text for a problem, or a problem for a path.

#include <string>
#include <utility>

namespace vx40::jobs
{

class WriteResult
{
public:
    static WriteResult written()                         { return WriteResult (true, {}); }
    static WriteResult failed (std::string problem)      { return WriteResult (false, std::move (problem)); }

    bool succeeded() const noexcept                      { return ok; }

    /** What went wrong, naming the file: "couldn't write /home/t/unit.vx40unit".
        Empty when it was written. */
    const std::string& problem() const noexcept          { return why; }

private:
    WriteResult (bool wasWritten, std::string problem) : ok (wasWritten), why (std::move (problem)) {}

    bool ok;
    std::string why;
};

} // namespace vx40::jobs
