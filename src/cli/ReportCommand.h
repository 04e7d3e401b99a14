#pragma once

// vx40ctl report: the fit-out report of the job log (jobs/FitOutReport.h)
// into a CSV or HTML file.

#include "Arguments.h"

namespace vx40::cli
{

/** report -o FILE.csv|FILE.html [--bundle FILE] [--since TIME] [--until TIME]:
    writes the report, tells its summary and where it went on standard error.
    A TIME that is not ISO 8601 or an -o of another ending: exit 2; a report
    that cannot be written: "ERROR: ...", exit 1. */
int report (const Arguments& a);

} // namespace vx40::cli
