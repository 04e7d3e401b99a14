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
