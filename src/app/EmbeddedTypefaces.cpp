#include "EmbeddedTypefaces.h"

#include <EmbeddedFonts.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vx40::app
{

namespace
{

juce::Typeface::Ptr fromData (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
}

#if JUCE_LINUX || JUCE_BSD
/** Sets an environment variable for as long as it lives, then puts back what
    was there: the program's children (zenity for the file dialogs) get the
    environment the program was started with. */
class TemporaryEnvironment
{
public:
    TemporaryEnvironment (const char* variableName, const char* value) : name (variableName)
    {
        if (const char* old = std::getenv (name))
            previous = old;

        ::setenv (name, value, 1);
    }

    ~TemporaryEnvironment()
    {
        if (previous)
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    std::optional<std::string> previous;

    JUCE_DECLARE_NON_COPYABLE (TemporaryEnvironment)
};
#endif

} // namespace

EmbeddedTypefaces EmbeddedTypefaces::make()
{
   #if JUCE_LINUX || JUCE_BSD
    // Any typeface JUCE makes on Linux, one from memory too, first builds its
    // list of the installed fonts (FTTypefaceList, juce_freetype_Fonts.cpp),
    // once per process: it opens every font file in the folders that
    // JUCE_FONT_PATH names or, without it, that fontconfig's fonts.conf names
    // (the system's, ~/.fonts, $XDG_DATA_HOME/fonts). /dev/null is no folder:
    // the list is built from nothing and no font file is opened. All text is
    // drawn with these typefaces (ConfiguratorLookAndFeel), so the list is
    // never asked for a font by name.
    const TemporaryEnvironment noFontFolders ("JUCE_FONT_PATH", "/dev/null");
   #endif

    // On Windows JUCE adds each to the process's own fonts (AddFontMemResourceEx)
    // and selects it through GDI by its full name, "DejaVu Sans" and "DejaVu
    // Sans Bold": the Bold one is drawn bold although JUCE asks for no weight.

    EmbeddedTypefaces typefaces;
    typefaces.regular = fromData (EmbeddedFonts::DejaVuSans_ttf, EmbeddedFonts::DejaVuSans_ttfSize);
    typefaces.bold = fromData (EmbeddedFonts::DejaVuSansBold_ttf, EmbeddedFonts::DejaVuSansBold_ttfSize);
    return typefaces;
}

} // namespace vx40::app
