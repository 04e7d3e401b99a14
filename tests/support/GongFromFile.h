#pragma once

// A gong written from a local file as the front ends write one: the file is
// read (and refused) once, and the bytes read are what goes to the device.
// The tests that give a path where the window and vx40ctl take one use this,
// so that a local file's failures keep their texts and leave the device's
// gong alone, as they do in the front ends.

#include <jobs/DeviceJobs.h>
#include <jobs/LocalFiles.h>

#include <string>

namespace vx40::test
{

template <typename Device>
jobs::JobResult writeGongFile (Device&& device, jobs::GongSlot slot, const std::string& localPath,
                               const jobs::JobMonitor& monitor = {}, jobs::GongCheck check = jobs::GongCheck::none)
{
    auto local = jobs::loadLocalFile (localPath, jobs::LocalFileKind::gong);

    if (! local.succeeded())
        return local;

    return jobs::writeGong (device, slot, jobs::DeviceBytes { std::move (local.data) }, monitor, check);
}

} // namespace vx40::test
