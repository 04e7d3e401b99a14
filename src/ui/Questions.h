#pragma once

// The window's questions and notices: how they are laid out and shown, where
// they stand, and how one follows another.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vx40::ui
{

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

/** The lines `message` is shown in, none wider than `maxWidth` pixels in
    `font`. Each line of the message is a paragraph of its own (an empty one
    a blank line); a paragraph is broken between words, and never so that its
    last line holds a single word when a word from the line before fits
    beside it. A paragraph may end in a path (from its first word that starts
    with '/', '\\' or a drive such as "C:\\", to its end, blanks and all):
    the path is broken only after a '/' or '\\'. A word or a part of a path
    wider than a whole line is the one thing cut where it has to be. */
juce::StringArray wrapMessage (const juce::String& message, const juce::Font& font, float maxWidth);

/**
    A question or notice over the window: an icon, a title, the message and
    one button per answer, drawn and laid out here rather than by JUCE's own
    AlertWindow layout. That one re-wraps a message to a width of its own
    choosing and then narrows it again to balance the last two lines, which
    broke any line breaks given to it into one word a line; and its icon
    stands half outside the box. Here the message is wrapped once, by words
    (wrapMessage), to the width the box is made for, and each line is drawn
    as it was measured: nothing re-wraps it, and the box is as tall as its
    lines. The icon lies inside the box.

    It stays an AlertWindow for everything else: modal, its buttons, their
    keys and Escape, and what a screen reader reads (the title, then the
    message as given).
*/
class QuestionBox : public juce::AlertWindow
{
public:
    /** The width the message is wrapped to, unless a box is given another. */
    static constexpr float defaultTextWidth = 360.0f;

    /** At most this many lines of a list show at once; a longer list scrolls. */
    static constexpr int listedAtOnce = 12;

    /** `listed`: lines shown as a list under the message (the units a
        question is about), one a line, scrolling past listedAtOnce. */
    QuestionBox (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon,
                 juce::Component* centreOn, float textWidth = defaultTextWidth, const juce::StringArray& listed = {});
    ~QuestionBox() override;

    /** Adds an answer's button: pressing it, or either key, closes the box
        with `result`. Its first letter is a key for it too, unless a button
        added before has that letter. Escape answers 0 in any case. The
        button Return answers has the keyboard focus when the box opens (else
        the first). */
    void addAnswer (const juce::String& text, int result, const juce::KeyPress& key = {},
                    const juce::KeyPress& otherKey = {});

    /** The message's lines as the box shows them. */
    const juce::StringArray& getShownLines() const noexcept   { return lines; }

    /** Where the message's lines are drawn, in the box. */
    juce::Rectangle<int> getMessageArea() const noexcept       { return messageArea; }

    /** The width one line of the message may take. */
    float getTextWidth() const noexcept                        { return textWidth; }

    /** The list under the message, as given; empty when there is none. */
    const juce::StringArray& getListed() const noexcept        { return listed; }

    /** Where the list stands in the box (empty without one). */
    juce::Rectangle<int> getListArea() const;

    /** The font the message is measured and drawn in. */
    juce::Font getMessageFont();

    void paint (juce::Graphics&) override;
    void lookAndFeelChanged() override;

private:
    void layOut();
    void drawIcon (juce::Graphics&, juce::Rectangle<float> area) const;

    struct ListModel;

    const juce::String message;
    const float textWidth;
    const juce::StringArray listed;
    std::unique_ptr<ListModel> listModel;
    std::unique_ptr<juce::ListBox> list;
    juce::Component::SafePointer<juce::Component> centreOn;

    juce::StringArray lines;
    juce::Rectangle<int> iconArea, titleArea, messageArea;
    int lineHeight = 0;
    bool hasDefaultAnswer = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuestionBox)
};

/** What a two-answer question asks. The first answer gives 1, the second 0,
    as do Escape and closing the box otherwise. */
struct Question
{
    juce::String title;
    juce::String message;
    juce::MessageBoxIconType icon = juce::MessageBoxIconType::QuestionIcon;
    juce::String yes = "Yes";
    juce::String no = "No";

    /** Shown under the message as a list, one a line (the units a run will
        write), scrolling when it is long; empty for none. */
    juce::StringArray listed;

    /** Return answers the second answer too (rather than the first): for a
        question whose first answer loses something. */
    bool returnAnswersNo = false;
};

/** Shows `question` over the window `asking` is in, without waiting, and
    calls `answered` with the answer on the message thread. The box deletes
    itself once answered; the pointer is for a caller that must close it
    before (exitModalState). */
QuestionBox* ask (juce::Component& asking, const Question& question, std::function<void (int)> answered = {});

/** A notice with one button, which Return and Escape press too. */
QuestionBox* tell (juce::Component& asking, const juce::String& title, const juce::String& message,
                   juce::MessageBoxIconType icon, float textWidth = QuestionBox::defaultTextWidth,
                   const juce::String& button = "OK");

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

} // namespace vx40::ui
