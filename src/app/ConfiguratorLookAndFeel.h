#pragma once

#include "EmbeddedTypefaces.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vx40::app
{

/** JUCE's own look (LookAndFeel_V4, as before), with every text in the
    program's embedded typeface: Bold for bold fonts, Regular for all others.
    Made the default look and feel before the first window, it serves every
    font JUCE asks for, in every window and dialog. */
class ConfiguratorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ConfiguratorLookAndFeel();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

private:
    const EmbeddedTypefaces typefaces;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfiguratorLookAndFeel)
};

} // namespace vx40::app
