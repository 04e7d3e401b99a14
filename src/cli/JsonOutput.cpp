/*
 * Turns a device's run, a port or the facts of a gong file into a JSON object, which line() then
 * gives as text. runJson is runObject closed at once; a caller with members of its own takes the
 * object and closes it later. Members are added in a fixed order, and wide strings are converted
 * to UTF-8 on the way in.
 */
#include "JsonOutput.h"

#include "Platform.h"

#include <serial/TextConversion.h>
#include <jobs/JobLog.h>
#include <jobs/JsonWriter.h>

#include <cstdio>
#include <optional>

namespace vx40::cli
{

namespace
{
    using jobs::JsonObject;

    std::string utf8 (const std::wstring& wide)   { return serial::text::toUtf8 (wide); }

    /** "0403": a USB id as lsusb writes it, or null when the port has none. */
    JsonObject& addUsbId (JsonObject& object, const char* key, const std::optional<uint16_t>& id)
    {
        // The key stays in the object, so a port without USB ids has the same members as one with
        // them.
        if (! id.has_value())
            return object.addNull (key);

        // A 16-bit id takes at most four hex digits, five chars with the closing zero. The padding
        // turns 0x403 into "0403".
        char hex[8];
        std::snprintf (hex, sizeof hex, "%04x", static_cast<unsigned> (*id));
        return object.add (key, hex);
    }
}

std::string runJson (const jobs::DeviceRun& run, Command command, const std::string& deviceFile)
{
    return runObject (run, command, deviceFile).line();
}

JsonObject runObject (const jobs::DeviceRun& run, Command command, const std::string& deviceFile)
{
    JsonObject object;
    object.add ("port", utf8 (run.target.portName))
          .add ("displayName", utf8 (run.target.displayName))
          .add ("identity", utf8 (run.target.identity))
          .add ("job", commandName (command))
          .add ("deviceFile", deviceFile)
          .add ("outcome", jobs::outcomeName (run.result.outcome))
          .add ("status", run.result.status)
          .add ("bytes", run.result.fileBytes)
          .addSeconds ("seconds", run.seconds);

    // For the other commands the key is left out altogether, not set to null.
    if (command == Command::readList || command == Command::saveGong)
        object.add ("output", run.outputFile);

    jobs::addCause (object, jobs::causeName (run.result.cause), run.result.holder, run.result.group);
    return object;
}

std::string portJson (const serial::PortInfo& port, bool preselected)
{
    JsonObject object;
    object.add ("displayName", utf8 (port.displayName))
          .add ("port", utf8 (port.portName))
          .add ("identity", utf8 (port.identity()))
          .add ("preselected", preselected);
    // addUsbId is a free function, so the chain of add calls breaks off here and resumes below on
    // the same object.
    addUsbId (object, "usbVendorId", port.usbVendorId);
    addUsbId (object, "usbProductId", port.usbProductId);
    object.add ("serialNumber", utf8 (port.serialNumber))
          .add ("interfaceName", utf8 (port.interfaceName))
          .add ("interfaceNumber", port.interfaceNumber)
          .add ("stablePath", utf8 (port.stablePath));
    return object.line();
}

std::string gongInfoJson (const audio::Mp3Facts& facts, const std::string& file)
{
    // The two branches below name the same six keys in the same order: a key added to one has to
    // be added to the other, or the object's shape would depend on the file.
    JsonObject object;
    object.add ("file", file)
          .add ("decodes", facts.decodes)
          .add ("problem", facts.problem)
          .add ("description", facts.description);

    // What only a decoded file has is null for one that does not decode.
    if (facts.decodes)
        object.add ("format", audio::mp3FormatName (facts))
              .add ("bitrateKbps", facts.bitrateKbps)
              .add ("variableBitRate", facts.variableBitRate)
              .add ("sampleRate", facts.sampleRateHz)
              .add ("channels", facts.channels)
              .addSeconds ("seconds", facts.seconds);
    else
        for (const auto* key : { "format", "bitrateKbps", "variableBitRate", "sampleRate", "channels", "seconds" })
            object.addNull (key);

    // The size does not depend on decoding, so it follows both branches and is a number either
    // way.
    return object.add ("bytes", static_cast<int64_t> (facts.bytes)).line();
}

} // namespace vx40::cli
