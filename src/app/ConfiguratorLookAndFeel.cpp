#include "ConfiguratorLookAndFeel.h"

namespace vx40::app
{

ConfiguratorLookAndFeel::ConfiguratorLookAndFeel()
    : typefaces (EmbeddedTypefaces::make())
{
}

juce::Typeface::Ptr ConfiguratorLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // By style only, whatever the family: JUCE's list of installed fonts is
    // kept empty (EmbeddedTypefaces), so nothing else could draw the text.
    return font.isBold() ? typefaces.bold : typefaces.regular;
}

} // namespace vx40::app
