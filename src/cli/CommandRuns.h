#pragma once

// The run function of each row of the command table (CommandTable.cpp): what
// a command does once its arguments are parsed and, for a command on devices,
// its targets chosen. Each prints its data on standard output and its outcome
// on standard error, and returns the exit status.

#include "Arguments.h"

#include <jobs/DeviceRuns.h>

#include <vector>

namespace vx40::cli
{

using Targets = std::vector<jobs::Target>;

int runPorts (const Arguments&, const Targets&);
int runGongInfo (const Arguments&, const Targets&);
int runHistory (const Arguments&, const Targets&);

// read-list, write-list, write-gong and save-gong: the job on every target.
int runReadList (const Arguments&, const Targets&);
int runWriteList (const Arguments&, const Targets&);
int runWriteGong (const Arguments&, const Targets&);
int runSaveGong (const Arguments&, const Targets&);

int runIdentify (const Arguments&, const Targets&);
int runUnitShow (const Arguments&, const Targets&);
int runUnitSave (const Arguments&, const Targets&);
int runUnitApply (const Arguments&, const Targets&);
int runUnitMake (const Arguments&, const Targets&);
int runReport (const Arguments&, const Targets&);
int runUnitCheck (const Arguments&, const Targets&);

} // namespace vx40::cli
