#pragma once

// The manual pages of the three programs, made from what the programs
// themselves are made from: vx40ctl's command table, vx40-sim's options and
// the window's command table with the description kept beside it.

#include <string>

namespace vx40::manual
{

/** What every page's title line carries. */
struct PageFacts
{
    std::string version;   // "0.8.0"
    std::string date;      // the release's date, "2027-01-03"
};

std::string vx40ctlPage (const PageFacts& facts);
std::string simulatorPage (const PageFacts& facts);
std::string windowPage (const PageFacts& facts);

} // namespace vx40::manual
