#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vx40::ui
{

namespace colours
{
    /** The very dark blue behind the whole window and the gong rows. */
    const juce::Colour background { 0xFF001F36 };

    /** The status line: near-black text on light grey, a contrast of about 11:1
        (the label's own white-ish text would have about 1.5:1). */
    const juce::Colour statusLine { 0xFFD3D3D3 };
    const juce::Colour statusText { 0xFF202020 };
}

/** The menu bar's colour, which the bar draws at 40 % over the window's background. */
const juce::Colour menuBarColour { 0xFF3A4852 };

} // namespace vx40::ui
