#pragma once

// Where the window's questions stand, and how one follows another.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The component a question from `asking` is centred on: the window's whole
    content, whichever row of it asks. */
inline juce::Component* questionsCentreOn (juce::Component& asking)
{
    auto* top = asking.getTopLevelComponent();

    if (auto* window = dynamic_cast<juce::ResizableWindow*> (top))
        if (auto* content = window->getContentComponent())
            return content;

    return top;
}

/** `message` with its lines broken so that none is wider than `maxWidth`
    pixels in the boxes' message font; the words stay as they are. A box sizes
    itself by its message's longest line, up to most of the screen's width,
    and would stand out over the sides of the 640-pixel window. A word wider
    than a line (a long path) is broken where it has to be. Existing line
    breaks stay. */
inline juce::String questionLines (const juce::String& message, float maxWidth = 360.0f)
{
    const auto font = juce::LookAndFeel::getDefaultLookAndFeel().getAlertWindowMessageFont();
    juce::StringArray lines;

    for (const auto& paragraph : juce::StringArray::fromLines (message))
    {
        juce::String line;

        for (auto word : juce::StringArray::fromTokens (paragraph, " ", {}))
        {
            const auto joined = line.isEmpty() ? word : line + " " + word;

            if (line.isEmpty() || font.getStringWidthFloat (joined) <= maxWidth)
            {
                line = joined;
            }
            else
            {
                lines.add (line);
                line = word;
            }

            // A word longer than a whole line goes on in pieces.
            while (font.getStringWidthFloat (line) > maxWidth && line.length() > 1)
            {
                int fits = line.length() - 1;
                while (fits > 1 && font.getStringWidthFloat (line.substring (0, fits)) > maxWidth)
                    --fits;

                lines.add (line.substring (0, fits));
                line = line.substring (fits);
            }
        }

        lines.add (line);
    }

    return lines.joinIntoString ("\n");
}

/** Calls `next` (on the message thread) once the question just answered has
    gone from the screen and the window has drawn again what lay under it.

    An answer's callback runs while its box is still on the screen; JUCE
    deletes the box only afterwards. A second box shown from that callback
    would be mapped first, and on a display without a compositor the parts of
    the first box that the second does not cover stay drawn on the window
    until something repaints them. */
inline void whenQuestionHasGone (juce::Component& asking, std::function<void()> next)
{
    juce::Component::SafePointer<juce::Component> window (asking.getTopLevelComponent());

    juce::MessageManager::callAsync ([window, next = std::move (next)]
    {
        // The box has been deleted by now: draw the window over its place at
        // once, before another box can stand there.
        if (window != nullptr)
        {
            window->repaint();

            if (auto* peer = window->getPeer())
                peer->performAnyPendingRepaintsNow();
        }

        next();
    });
}
