#pragma once

// What the window remembers between runs: the port last used successfully
// (by its identity, which survives ttyUSB0 coming back as ttyUSB1), the gong
// files chosen in both panels, and the folder of the last gong save.
//
// Kept in the user's settings folder as a small XML file, written whole
// through a temporary file, so a crash mid-write leaves the old one. A
// missing, unreadable or damaged file means the defaults, never an error.

#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <memory>
#include <string>

namespace vx40::ui
{

class ConfiguratorSettings
{
public:
    /** The user's settings file, the one every window uses: on Linux
        "$XDG_CONFIG_HOME/Orvek VX40 Configurator/settings.xml" when
        XDG_CONFIG_HOME is set to an absolute path, else the same under
        ~/.config; on Windows under %APPDATA%. */
    static juce::File userFile();

    explicit ConfiguratorSettings (const juce::File& file = userFile());

    juce::String lastPortIdentity() const;
    void setLastPortIdentity (const juce::String& identity);

    /** The path in a gong panel: 0 the first gong, 1 the second. */
    juce::String gongFile (int panel) const;
    void setGongFile (int panel, const juce::String& path);

    juce::File lastSaveFolder() const;
    void setLastSaveFolder (const juce::File& folder);

    /** The folder a gong file was last chosen in with Browse, or saved to. */
    juce::File lastGongFolder() const;
    void setLastGongFolder (const juce::File& folder);

    /** Whether a written gong is read back and compared (off unless turned on). */
    bool checkGongAfterWriting() const;
    void setCheckGongAfterWriting (bool on);

    /** The network ports the operator added to the port list, by their URLs
        ("rfc2217://rack-3:2000"), in the order they were added. */
    juce::StringArray networkPorts() const;
    void setNetworkPorts (const juce::StringArray& urls);

    /** The ticks the Apply unit dialog was left with, by port identity
        (PortInfo::identity(): a by-id path, a USB identity, a network URL). */
    std::map<std::wstring, bool> unitApplyTicks() const;

    /** Remembers one port's tick; the most recent ones are kept, a few hundred at most. */
    void setUnitApplyTick (const std::wstring& identity, bool ticked);

    /** The folder of the unit bundle last applied or saved. */
    juce::File lastBundleFolder() const;
    void setLastBundleFolder (const juce::File& folder);

    /** Where these settings are kept. */
    juce::File file() const;

private:
    void set (const juce::String& key, const juce::String& value);

    std::unique_ptr<juce::PropertiesFile> properties;
};

} // namespace vx40::ui
