#include "Settings.h"

namespace vx40::ui
{

namespace
{
    juce::PropertiesFile::Options options()
    {
        juce::PropertiesFile::Options o;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        // A negative delay turns off PropertiesFile's own timed saving, so setValue() alone writes
        // nothing and set() has to call saveIfNeeded().
        o.millisecondsBeforeSaving = -1;   // saved at once, by each setter
        o.commonToAllUsers = false;
        return o;
    }

    const char* const lastPortKey = "lastPort";
    const char* const saveFolderKey = "lastSaveFolder";
    const char* const gongFolderKey = "lastGongFolder";
    const char* const checkGongKey = "checkGongAfterWriting";
    const char* const networkPortsKey = "networkPorts";
    const char* const unitTicksKey = "unitApplyTicks";
    const char* const bundleFolderKey = "lastBundleFolder";

    // Enough for the ports of many sites; the oldest go first past it.
    constexpr int rememberedTicks = 400;

    // juce::File expects an absolute path, so a missing or relative one becomes an empty File,
    // which callers must take as no folder remembered.
    juce::File folderFrom (const juce::String& path)
    {
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }

    juce::String gongKey (int panel)   { return panel == 0 ? "gongFile" : "gongRFile"; }
}

juce::File ConfiguratorSettings::userFile()
{
    // The desktop's own place for settings (~/.config on Linux, %APPDATA% on Windows).
    auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

   #if JUCE_LINUX || JUCE_BSD
    // The XDG base directories say a relative XDG_CONFIG_HOME is to be ignored.
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});

    if (juce::File::isAbsolutePath (configHome))
        folder = juce::File (configHome);
    else
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
   #endif

    return folder.getChildFile ("Orvek VX40 Configurator").getChildFile ("settings.xml");
}

ConfiguratorSettings::ConfiguratorSettings (const juce::File& file)
{
    // A file that cannot be parsed loads as empty: the defaults.
    properties = std::make_unique<juce::PropertiesFile> (file, options());
}

juce::String ConfiguratorSettings::lastPortIdentity() const   { return properties->getValue (lastPortKey); }
void ConfiguratorSettings::setLastPortIdentity (const juce::String& identity)   { set (lastPortKey, identity); }

juce::String ConfiguratorSettings::gongFile (int panel) const   { return properties->getValue (gongKey (panel)); }
void ConfiguratorSettings::setGongFile (int panel, const juce::String& path)   { set (gongKey (panel), path); }

juce::File ConfiguratorSettings::lastSaveFolder() const   { return folderFrom (properties->getValue (saveFolderKey)); }
juce::File ConfiguratorSettings::lastGongFolder() const   { return folderFrom (properties->getValue (gongFolderKey)); }
bool ConfiguratorSettings::checkGongAfterWriting() const  { return properties->getBoolValue (checkGongKey, false); }
// getBoolValue() reads the text as a number, so a word such as "true" would come back as false.
void ConfiguratorSettings::setCheckGongAfterWriting (bool on)   { set (checkGongKey, on ? "1" : "0"); }
void ConfiguratorSettings::setLastGongFolder (const juce::File& folder)   { set (gongFolderKey, folder.getFullPathName()); }
juce::File ConfiguratorSettings::file() const   { return properties->getFile(); }

juce::StringArray ConfiguratorSettings::networkPorts() const
{
    // One URL a line; a URL holds no line break.
    auto urls = juce::StringArray::fromLines (properties->getValue (networkPortsKey));
    urls.removeEmptyStrings();
    return urls;
}

void ConfiguratorSettings::setNetworkPorts (const juce::StringArray& urls)
{
    set (networkPortsKey, urls.joinIntoString ("\n"));
}

// One port a line, "1 " or "0 " before its identity; the newest first. An
// identity holds no line break (one that did would not be kept).
std::map<std::wstring, bool> ConfiguratorSettings::unitApplyTicks() const
{
    std::map<std::wstring, bool> ticks;

    for (const auto& line : juce::StringArray::fromLines (properties->getValue (unitTicksKey)))
        if (line.length() > 2 && (line.startsWith ("1 ") || line.startsWith ("0 ")))
            ticks.emplace (line.substring (2).toWideCharPointer(), line[0] == '1');   // the first, newest, wins

    return ticks;
}

void ConfiguratorSettings::setUnitApplyTick (const std::wstring& identity, bool ticked)
{
    const juce::String name (identity.c_str());

    if (name.isEmpty() || name.containsAnyOf ("\r\n"))
        return;

    auto lines = juce::StringArray::fromLines (properties->getValue (unitTicksKey));
    lines.removeEmptyStrings();
    lines.removeString ("1 " + name);
    lines.removeString ("0 " + name);
    lines.insert (0, (ticked ? "1 " : "0 ") + name);

    if (lines.size() > rememberedTicks)
        lines.removeRange (rememberedTicks, lines.size() - rememberedTicks);

    set (unitTicksKey, lines.joinIntoString ("\n"));
}

juce::File ConfiguratorSettings::lastBundleFolder() const   { return folderFrom (properties->getValue (bundleFolderKey)); }
void ConfiguratorSettings::setLastBundleFolder (const juce::File& folder)   { set (bundleFolderKey, folder.getFullPathName()); }

void ConfiguratorSettings::setLastSaveFolder (const juce::File& folder)   { set (saveFolderKey, folder.getFullPathName()); }

void ConfiguratorSettings::set (const juce::String& key, const juce::String& value)
{
    // getValue() returns an empty string for a missing key too, so without containsKey() a first
    // empty value would never be stored.
    if (properties->getValue (key) == value && properties->containsKey (key))
        return;

    properties->setValue (key, value);

    // PropertiesFile writes a temporary file and moves it over the old one. A
    // settings folder that cannot be written only means nothing is remembered.
    properties->saveIfNeeded();
}

} // namespace vx40::ui
