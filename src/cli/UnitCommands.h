#pragma once

// vx40ctl's commands on a unit as a whole: identify (who the unit is) and
// unit show (what a unit bundle holds).

#include "Arguments.h"
#include <jobs/DeviceRuns.h>

#include <vector>

namespace vx40::cli
{

/** identify: each target's maker, model, firmware and serial number as
    "key: value" lines ("unknown" for what it did not tell), or with --json
    its run's object with those four beside the usual fields. */
int identify (const Arguments& a, const std::vector<jobs::Target>& targets);

/** unit show FILE: the checked bundle's manifest and files; a refused
    bundle: "ERROR: ..." naming the problem, exit 1. */
int unitShow (const Arguments& a);

} // namespace vx40::cli
