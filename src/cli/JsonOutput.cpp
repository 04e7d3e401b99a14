#include "JsonOutput.h"

#include "Platform.h"

#include <jobs/JobLog.h>

#include <juce_core/juce_core.h>

namespace vx40ctl
{

namespace
{
    juce::var text (const std::string& utf8)       { return juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size())); }
    juce::var text (const std::wstring& wide)      { return text (platform::utf8FromWide (wide)); }

    juce::String hex4 (uint16_t value)             { return juce::String::toHexString (static_cast<int> (value)).paddedLeft ('0', 4); }

    std::string oneLine (juce::DynamicObject* object)
    {
        return juce::JSON::toString (juce::var (object), true).toStdString() + "\n";
    }
}

std::string runJson (const DeviceRun& run, Command command, const std::string& deviceFile)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("port", text (run.target.portName));
    object->setProperty ("displayName", text (run.target.displayName));
    object->setProperty ("identity", text (run.target.identity));
    object->setProperty ("job", commandName (command));
    object->setProperty ("deviceFile", text (deviceFile));
    object->setProperty ("outcome", vx40jobs::outcomeName (run.result.outcome));
    object->setProperty ("status", text (run.result.status));
    object->setProperty ("bytes", static_cast<juce::int64> (run.result.fileBytes));
    object->setProperty ("seconds", vx40jobs::secondsJson (run.seconds));

    if (command == Command::readList || command == Command::saveGong)
        object->setProperty ("output", text (run.outputFile));

    return oneLine (object);
}

std::string portJson (const PortInfo& port, bool preselected)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("displayName", text (port.displayName));
    object->setProperty ("port", text (port.portName));
    object->setProperty ("identity", text (port.identity()));
    object->setProperty ("preselected", preselected);
    object->setProperty ("usbVendorId", port.usbVendorId.has_value() ? juce::var (hex4 (*port.usbVendorId)) : juce::var());
    object->setProperty ("usbProductId", port.usbProductId.has_value() ? juce::var (hex4 (*port.usbProductId)) : juce::var());
    object->setProperty ("serialNumber", text (port.serialNumber));
    object->setProperty ("interfaceName", text (port.interfaceName));
    object->setProperty ("interfaceNumber", port.interfaceNumber);
    object->setProperty ("stablePath", text (port.stablePath));
    return oneLine (object);
}

std::string gongInfoJson (const Mp3Facts& facts, const std::string& file)
{
    const auto known = [&facts] (juce::var value) { return facts.decodes ? value : juce::var(); };

    auto* object = new juce::DynamicObject();
    object->setProperty ("file", text (file));
    object->setProperty ("decodes", facts.decodes);
    object->setProperty ("problem", text (facts.problem));
    object->setProperty ("description", text (facts.description));
    object->setProperty ("format", known (text (mp3FormatName (facts))));
    object->setProperty ("bitrateKbps", known (facts.bitrateKbps));
    object->setProperty ("variableBitRate", known (facts.variableBitRate));
    object->setProperty ("sampleRate", known (facts.sampleRateHz));
    object->setProperty ("channels", known (facts.channels));
    object->setProperty ("seconds", known (vx40jobs::secondsJson (facts.seconds)));
    object->setProperty ("bytes", static_cast<juce::int64> (facts.bytes));
    return oneLine (object);
}

} // namespace vx40ctl
