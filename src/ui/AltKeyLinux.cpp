// X11: on common keymaps Shift turns the Alt key into Meta, and JUCE then
// leaves Alt out of a key's modifiers when Shift went down first. Whether
// either Alt key itself is held is asked of the keyboard instead (X keysyms
// 0xffe9 and 0xffea, in JUCE's code for keys outside Latin-1).

#include "Commands.h"

namespace vx40::ui
{

bool isAltKeyHeld()
{
    const auto extendedKey = juce::KeyPress::homeKey & ~0xff;
    return juce::KeyPress::isKeyCurrentlyDown (extendedKey | 0xe9)
        || juce::KeyPress::isKeyCurrentlyDown (extendedKey | 0xea);
}

} // namespace vx40::ui
