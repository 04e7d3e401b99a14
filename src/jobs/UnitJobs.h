#pragma once

// Jobs on a unit as a whole rather than on one of its files. The first: ask
// the unit who it is (maker, model, firmware, serial number), which vx40ctl
// identify prints and a bundle records as its reference unit.

#include <jobs/DeviceJobs.h>
#include <protocol/UnitIdentity.h>

#include <string>

namespace vx40::jobs
{

/** A job's result with the identity the unit gave; all unknown when it failed. */
struct IdentifyResult
{
    JobResult job;
    protocol::UnitIdentity identity;
};

/** Opens the port, asks the unit who it is, closes the port. "Unit identified"
    when the unit answered at all (any of the four may still be unknown); a
    port that does not open gives its own text, a unit that says nothing
    "ERROR: couldn't identify the unit: no answer from the device on ...". */
IdentifyResult identifyUnit (const std::wstring& portName);
IdentifyResult identifyUnit (protocol::DeviceFileClient& device);

} // namespace vx40::jobs
