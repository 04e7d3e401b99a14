/*
 * Compares a unit with a bundle by reading alone and gives each bundle file a fate. The port
 * overload hands a client to the device overload, which identifies the unit, compares the files in
 * bundle order and derives the outcome from their fates. A failed identification, a stop or a
 * failed read returns early, keeping the fates found so far.
 */
#include "UnitCheck.h"

#include "UnitSteps.h"

#include <algorithm>

namespace vx40::jobs
{

using namespace unitsteps;


bool anyFileDiffers (const UnitResult& result)
{
    return std::any_of (result.files.begin(), result.files.end(), [] (const UnitFileResult& file)
    {
        return file.fate == FileFate::holdsOther || file.fate == FileFate::missing;
    });
}

UnitResult checkUnit (protocol::DeviceFileClient& device, const CheckedBundle& bundle, const JobMonitor& monitor)
{
    auto result = resultFor (bundle);

    if (auto failure = identifyFor (device, result, JobStep::checkUnit, monitor))
    {
        result.job = std::move (*failure);
        return result;
    }

    uint64_t moved = 0;

    for (std::size_t i = 0; i < bundle.files.size(); ++i)
    {
        const auto& file = bundle.files[i];

        if (auto stopped = stoppedBefore (monitor, JobStep::checkUnit, file.deviceName, moved))
        {
            result.job = std::move (*stopped);
            return result;
        }

        // Success means the comparison could be made, not that the bytes match: that verdict goes
        // into result.files[i], so a differing file does not end the loop.
        auto read = compareWithUnit (device, file, fileMonitor (monitor, file.deviceName), result.files[i]);

        if (! read.succeeded())
        {
            result.job = failedAt (std::move (read), file.deviceName, JobStep::checkUnit, moved);
            return result;
        }

        moved += read.fileBytes;
    }

    StatusDetails details;
    details.files = fatesOf (result.files);
    // With gong.mp3 the same and gongR.mp3 missing, the job ends as verifyFailed with otherBytes.
    const auto differs = anyFileDiffers (result);
    result.job = unitJobEnded (JobStep::checkUnit, differs ? Outcome::verifyFailed : Outcome::succeeded,
                               differs ? Cause::otherBytes : Cause::none, details, moved);
    return result;
}

UnitResult checkUnit (const std::wstring& portName, const CheckedBundle& bundle, const JobMonitor& monitor)
{
    return onUnitPort (portName, bundle, [&] (protocol::DeviceFileClient& device) { return checkUnit (device, bundle, monitor); });
}

} // namespace vx40::jobs
