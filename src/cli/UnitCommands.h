#pragma once

// vx40ctl's commands on a unit as a whole: identify (who the unit is),
// unit show (what a unit bundle holds), unit save (a unit into a bundle) and
// unit apply (a bundle onto units).

#include "Arguments.h"
#include <jobs/DeviceRuns.h>

#include <atomic>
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

/** unit save -o FILE: reads the one target unit (jobs::readUnit) and writes
    its bundle. One line of outcome, the job log's "save-unit" record; with
    --json the run's object with "unit", "files" and "bundle". `stop` set
    ends the read at its next piece. */
int unitSave (const Arguments& a, const std::vector<jobs::Target>& targets, const std::atomic<bool>& stop);

/** unit apply FILE: checks the bundle before any port is opened (refused:
    "ERROR: ... [problem]", exit 1, nothing logged), then applies it to every
    target at once through jobs::runOnDevices. One line per unit as it ends,
    what became of its files, the sum; a "apply-unit" log record per unit;
    with --json each run's object with "unit", "files" and "bundle". Exit 0
    when every unit was applied (or, dry, would be). */
int unitApply (const Arguments& a, const std::vector<jobs::Target>& targets, const std::atomic<bool>& stop);

/** unit make -o FILE --model M: a bundle from local files (jobs::madeBundleContents).
    Every file read and checked, and the destination, before the bundle is
    written whole; a refusal names its cause, exit 1. With --json one object:
    "bundle", "outcome", "cause", "status". */
int unitMake (const Arguments& a);

/** unit check FILE: checks the bundle, then every target at once against it
    (jobs::checkUnit). One line per unit as it ends, its files' fates; with
    --diff how each file differs on standard output (with --json the list's
    unit text in its file object); a "check-unit" log record per unit. Exit 0
    when every unit holds the bundle. */
int unitCheck (const Arguments& a, const std::vector<jobs::Target>& targets, const std::atomic<bool>& stop);

} // namespace vx40::cli
