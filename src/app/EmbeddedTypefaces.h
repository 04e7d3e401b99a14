#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vx40::app
{

/** The typeface the program draws all its text with, carried in the program
    itself: DejaVu Sans (Debian's fonts-dejavu-core), Regular and Bold. JUCE 7
    cannot make a bold face from a regular one, and the dialogs' titles are bold.

    On Linux, JUCE opens every font file of the desktop to list them before it
    makes its first typeface, even one from memory; with thousands of fonts the
    window would wait seconds for that. These typefaces are made so that JUCE's
    list is built from no folder at all (see the .cpp). */
struct EmbeddedTypefaces
{
    juce::Typeface::Ptr regular, bold;

    /** Makes both. Call it on the message thread before the first text is
        measured or drawn, while no other thread of the program reads the
        environment: on Linux it sets JUCE_FONT_PATH for that time. */
    static EmbeddedTypefaces make();
};

} // namespace vx40::app
