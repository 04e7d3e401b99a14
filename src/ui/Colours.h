#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vx40colours
{
    /** The very dark blue behind the whole window and the gong rows. */
    const juce::Colour background { 0xFF001F36 };
}
