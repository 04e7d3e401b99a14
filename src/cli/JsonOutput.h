#pragma once

// vx40ctl --json: one JSON object a line on standard output, for scripts.
// Written with the one JSON writer (jobs/JsonWriter.h), so that every name and
// status is quoted and escaped as JSON wants it.

#include "Arguments.h"
#include <jobs/DeviceRuns.h>
#include <jobs/JsonWriter.h>

#include <audio/Mp3Check.h>
#include <serial/PortInfo.h>

#include <string>

namespace vx40::cli
{

/** A device's run: port, displayName, identity, job, deviceFile, outcome, status,
    bytes, seconds, for reads output (the file the device's file went to), then
    cause (null for a success), and holder and group when known (jobs::addCause). */
std::string runJson (const jobs::DeviceRun& run, Command command, const std::string& deviceFile);

/** runJson's object, for a job that adds members of its own after these. */
jobs::JsonObject runObject (const jobs::DeviceRun& run, Command command, const std::string& deviceFile);

/** A port record: displayName, port, identity, preselected, and what is known of
    its hardware (usbVendorId, usbProductId as "0403", serialNumber,
    interfaceName, interfaceNumber, stablePath). */
std::string portJson (const serial::PortInfo& port, bool preselected);

/** gong-info's facts: file, decodes, problem ("" when it decodes), description,
    format ("MPEG-1 Layer III"), bitrateKbps, variableBitRate, sampleRate,
    channels, seconds, bytes. The format's fields and seconds are null for a
    file that does not decode. */
std::string gongInfoJson (const audio::Mp3Facts& facts, const std::string& file);

} // namespace vx40::cli
