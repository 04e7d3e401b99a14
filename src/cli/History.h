#pragma once

// `vx40ctl history`: the last jobs of the job log, from the window and from
// vx40ctl alike, one line each.

#include <jobs/JobLog.h>

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vx40::cli
{

/** How many jobs `vx40ctl history` prints without -n. */
constexpr std::size_t defaultHistoryCount = 20;

/** The number -n gives: a whole number of jobs, 1 or more; nothing for anything else. */
std::optional<std::size_t> historyCount (const std::string& text);

/** The records as `vx40ctl history` prints them, in the order given: one line
    each, the columns lined up -- when the job ended (local time, to the
    second), the port's display name ("-" for none), the job, the device file,
    the seconds it took, its status line and, for a failure whose cause the
    log kept, "[cause: NAME]" with the holder and group when known. */
std::string historyLines (const std::vector<jobs::JobRecord>& records);

/** Prints the last `count` jobs of this user's log to `out`, oldest first:
    as historyLines, or with `json` as the log's own lines, one JSON object
    each. Nothing when there is no log. Returns the exit status. */
int printHistory (std::FILE* out, std::size_t count, bool json = false);

} // namespace vx40::cli
