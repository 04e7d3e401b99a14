#pragma once

// A check of what a unit holds against a bundle: the unit identified, every
// file the bundle holds read and compared byte for byte, nothing written. A
// VX40 cannot hash its files, so the proof that a file is the same is reading
// it. vx40ctl unit check and the window's Apply unit dialog both run it.

#include <jobs/UnitJobs.h>

#include <string>

namespace vx40::jobs
{

/** Checks the unit against the bundle. Each of the bundle's files ends same,
    holdsOther ("differs") or missing, with the unit's size and SHA-256 where
    it was read; the unit's files the bundle lacks are left as they are. It
    succeeds only when the unit holds every file of the bundle byte for byte:
    "Unit holds the bundle: phone_numbers.txt, gong.mp3, gongR.mp3 the same";
    else Outcome::verifyFailed ("Unit differs from the bundle: gongR.mp3
    differs; phone_numbers.txt, gong.mp3 the same"). A file that cannot be read
    fails the unit with its cause (its fate stays notReached, as do those
    after it): it is never taken for the same. Nothing is written, so the
    model is not checked. */
UnitResult checkUnit (protocol::DeviceFileClient& device, const CheckedBundle& bundle, const JobMonitor& monitor = {});
UnitResult checkUnit (const std::wstring& portName, const CheckedBundle& bundle, const JobMonitor& monitor = {});

/** Whether any file of a finished check or apply was found to differ on the unit (or missing). */
bool anyFileDiffers (const UnitResult& result);

} // namespace vx40::jobs
