#pragma once

namespace vx40::bench
{

/** Prints the fit-out report's rows (a 10 MB log as CSV and HTML); false when a report failed. */
bool reportRows();

} // namespace vx40::bench
