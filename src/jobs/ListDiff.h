#pragma once

// How a unit's phone list differs from a bundle's, as a unified diff (the
// form diff -u and git print): "--- " the unit's, "+++ " the bundle's, hunks
// of changed lines with three lines of context. vx40ctl unit check --diff
// prints it.

#include <string>

namespace vx40::jobs
{

/** The unified diff from `from` to `to`, labelled `fromLabel` and `toLabel`;
    empty when they are the same. Lines end at "\n" ("\r\n" keeps its "\r" in
    the line); a last line without a line break is marked as diff marks it.
    Control characters in a line are shown as \xNN (a tab as it is): the
    diff is for a terminal, and the unit's list is outside input. */
std::string unifiedDiff (const std::string& from, const std::string& to,
                         const std::string& fromLabel, const std::string& toLabel);

} // namespace vx40::jobs
