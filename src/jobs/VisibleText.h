#pragma once

// Text from outside (a unit's answers, a bundle's manifest, a port name or a
// path as typed) shown to a person. A terminal takes control characters as
// orders: ESC starts sequences that clear the screen or retitle the window, a
// bare CR sends the cursor back over the line, a line break forges a line of
// the program's own. Every person-facing line of vx40ctl, and the window's
// status line, rows and questions, goes through visibleText at the point it
// is shown; the job log and --json keep the text as it came (their JSON writer
// escapes it), and data on standard output stays byte for byte.

#include <string>
#include <vector>

namespace vx40::jobs
{

/** `text` with every character that a terminal would obey written as a
    visible escape: \n, \r, and \xNN for the other C0 controls and DEL (ESC
    is \x1b, BEL \x07); \u0080 ... \u009f for the C1 controls (some
    terminals take them as ESC sequences too); and \xNN for each byte that is
    not part of well-formed UTF-8. Everything else stays as it is: a tab,
    which only moves to the next column (vx40ctl's port lines are separated
    by tabs), and backslashes. */
std::string visibleText (const std::string& utf8);

/** visibleText of each line, each ended by a line break: for texts of
    several lines whose breaks are the program's own. */
std::string visibleLines (const std::vector<std::string>& lines);

} // namespace vx40::jobs
