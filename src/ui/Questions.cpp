#include "Questions.h"

#include "ShownText.h"

namespace vx40::ui
{

namespace
{
    /** One unit a paragraph is broken between: a word, or a part of a path up
        to and with its separator. */
    struct Piece
    {
        juce::String text;
        juce::String joinBefore;   // " " between words, nothing between the parts of a path
        bool partOfPath = false;
    };

    struct Line
    {
        juce::String text;
        int words = 0;             // words of prose on it
        bool holdsPath = false;
    };

    bool isPathSeparator (juce::juce_wchar c)
    {
        return c == '/' || c == '\\';
    }

    /** "/home", "\\server", "C:\Users", "C:/Users". */
    bool startsPath (const juce::String& word)
    {
        if (isPathSeparator (word[0]))
            return true;

        return word.length() >= 3 && juce::CharacterFunctions::isLetter (word[0]) && word[1] == ':'
               && isPathSeparator (word[2]);
    }

    std::vector<Piece> piecesOf (const juce::String& paragraph)
    {
        std::vector<Piece> pieces;
        const auto words = juce::StringArray::fromTokens (paragraph, " ", {});
        int wordIndex = 0;
        int position = 0;   // where the next word starts looking, in the paragraph

        for (; wordIndex < words.size(); ++wordIndex)
        {
            const auto& word = words[wordIndex];
            position = paragraph.indexOf (position, word);

            if (word.isEmpty())
                continue;   // two blanks in a row

            if (startsPath (word))
                break;

            pieces.push_back ({ word, pieces.empty() ? juce::String() : juce::String (" "), false });
            position += word.length();
        }

        if (wordIndex == words.size())
            return pieces;

        // The rest is a path, blanks and all: its parts end after each separator.
        const auto path = paragraph.substring (position).trimEnd();
        juce::String part;

        for (auto c : path)
        {
            part += c;

            if (isPathSeparator (c))
            {
                pieces.push_back ({ part, pieces.empty() ? juce::String() : juce::String (" "), true });
                part.clear();
            }
        }

        if (part.isNotEmpty())
            pieces.push_back ({ part, pieces.empty() ? juce::String() : juce::String (" "), true });

        // Only the first part of the path follows a blank.
        for (std::size_t i = 0; i < pieces.size(); ++i)
            if (pieces[i].partOfPath && i > 0 && pieces[i - 1].partOfPath)
                pieces[i].joinBefore.clear();

        return pieces;
    }

    /** The pieces put on lines no wider than `maxWidth`, each as full as it goes. */
    std::vector<Line> fill (const std::vector<Piece>& pieces, const juce::Font& font, float maxWidth)
    {
        std::vector<Line> lines;
        Line line;

        const auto fits = [&] (const juce::String& text) { return font.getStringWidthFloat (text) <= maxWidth; };

        for (const auto& piece : pieces)
        {
            const auto joined = line.text + piece.joinBefore + piece.text;

            if (line.text.isNotEmpty() && ! fits (joined))
            {
                lines.push_back (line);
                line = {};
            }

            line.text = line.text.isEmpty() ? piece.text : line.text + piece.joinBefore + piece.text;
            line.words += piece.partOfPath ? 0 : 1;
            line.holdsPath = line.holdsPath || piece.partOfPath;

            // A piece wider than a whole line goes on in parts: cut where it has to be.
            while (! fits (line.text) && line.text.length() > 1)
            {
                int length = line.text.length() - 1;
                while (length > 1 && ! fits (line.text.substring (0, length)))
                    --length;

                lines.push_back ({ line.text.substring (0, length), line.words, line.holdsPath });
                line.text = line.text.substring (length);
            }
        }

        lines.push_back (line);
        return lines;
    }

    /** A last line of prose with one word where the paragraph has more. */
    bool endsInOneWord (const std::vector<Line>& lines)
    {
        return lines.size() > 1 && ! lines.back().holdsPath && lines.back().words == 1
               && ! lines[lines.size() - 2].holdsPath;
    }
}

juce::StringArray wrapMessage (const juce::String& message, const juce::Font& font, float maxWidth)
{
    juce::StringArray result;

    for (const auto& paragraph : juce::StringArray::fromLines (message))
    {
        const auto pieces = piecesOf (paragraph);
        auto lines = fill (pieces, font, maxWidth);

        // A word left alone on the last line takes company from the line before:
        // the narrowest width a little below the full one that keeps the count of
        // lines and leaves two words or more on the last.
        if (endsInOneWord (lines))
        {
            for (auto width = maxWidth - 2.0f; width > maxWidth * 0.6f; width -= 2.0f)
            {
                auto narrower = fill (pieces, font, width);

                if (narrower.size() != lines.size())
                    break;   // narrower still only makes more lines

                if (! endsInOneWord (narrower))
                {
                    lines = std::move (narrower);
                    break;
                }
            }
        }

        for (const auto& line : lines)
            result.add (line.text);
    }

    return result;
}

//==============================================================================
namespace
{
    constexpr int edge = 16;           // around everything inside the box
    constexpr int iconSize = 48;
    constexpr int titleGap = 8;        // between the title and the message
    constexpr int buttonsGap = 20;     // between the message and the buttons
    constexpr int buttonSpacing = 16;
    constexpr int leastWidth = 320;
}

QuestionBox::QuestionBox (const juce::String& title, const juce::String& messageToShow, juce::MessageBoxIconType icon,
                          juce::Component* centreOnComponent, float width)
    : juce::AlertWindow (title, messageToShow, icon, centreOnComponent),
      message (shownLines (messageToShow)),
      textWidth (width),
      centreOn (centreOnComponent)
{
    layOut();
}

juce::Font QuestionBox::getMessageFont()
{
    return getLookAndFeel().getAlertWindowMessageFont();
}

void QuestionBox::addAnswer (const juce::String& buttonText, int result, const juce::KeyPress& key, const juce::KeyPress& otherKey)
{
    // Its first letter is a key for it, as JUCE's own boxes give their
    // buttons, unless a button before it starts with that letter.
    const juce::KeyPress letter ((int) juce::CharacterFunctions::toLowerCase (buttonText[0]), 0, 0);
    bool letterTaken = false;

    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            letterTaken = letterTaken || button->isRegisteredForShortcut (letter);

    addButton (buttonText, result, key, otherKey);

    const auto isDefault = key.isKeyCode (juce::KeyPress::returnKey) || otherKey.isKeyCode (juce::KeyPress::returnKey);

    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            if (button->getName() != buttonText)
            {
                // The button Return answers has the keyboard focus when the box
                // opens: the focused button takes Return before any shortcut does.
                if (isDefault)
                    button->setExplicitFocusOrder (2);

                continue;
            }

            if (! letterTaken)
                button->addShortcut (letter);

            button->setExplicitFocusOrder (! isDefault && hasDefaultAnswer ? 2 : 1);
        }

    hasDefaultAnswer = hasDefaultAnswer || isDefault;

    // addButton() has laid the box out in JUCE's way again.
    layOut();
}

QuestionBox::~QuestionBox()
{
    // Without a compositor the window shows what lay under the box only once
    // it draws that area again.
    if (auto* target = centreOn.getComponent())
        if (auto* top = target->getTopLevelComponent())
            top->repaint (top->getLocalArea (nullptr, getScreenBounds()));
}

void QuestionBox::lookAndFeelChanged()
{
    juce::AlertWindow::lookAndFeelChanged();
    layOut();
}

void QuestionBox::layOut()
{
    auto& lf = getLookAndFeel();
    const auto titleFont = lf.getAlertWindowTitleFont();
    const auto messageFont = lf.getAlertWindowMessageFont();

    lines = wrapMessage (message, messageFont, textWidth);
    lineHeight = (int) std::ceil (messageFont.getHeight() * 1.2f);

    // As wide as the widest line (the title's too), a pixel or two over the
    // measured width for glyphs that reach past their advance.
    float widest = titleFont.getStringWidthFloat (getName());
    for (const auto& line : lines)
        widest = juce::jmax (widest, messageFont.getStringWidthFloat (line));

    const auto textX = edge + (getAlertType() != juce::MessageBoxIconType::NoIcon ? iconSize + edge : 0);
    const auto columnWidth = (int) std::ceil (widest) + 2;
    const auto titleHeight = (int) std::ceil (titleFont.getHeight() * 1.2f);

    juce::Array<juce::TextButton*> answers;
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            answers.add (button);

    int buttonsWidth = 0, buttonHeight = 0;
    for (auto* button : answers)
    {
        buttonsWidth += button->getWidth() + (buttonsWidth > 0 ? buttonSpacing : 0);
        buttonHeight = juce::jmax (buttonHeight, button->getHeight());
    }

    const auto width = juce::jmax (leastWidth, textX + columnWidth + edge, buttonsWidth + 2 * edge);

    iconArea = { edge, edge, iconSize, iconSize };
    titleArea = { textX, edge, columnWidth, titleHeight };
    messageArea = { textX, titleArea.getBottom() + titleGap, columnWidth, lines.size() * lineHeight };

    const auto textBottom = juce::jmax (messageArea.getBottom(), getAlertType() != juce::MessageBoxIconType::NoIcon ? iconArea.getBottom() : 0);
    const auto buttonsY = textBottom + buttonsGap;
    const auto height = buttonsY + buttonHeight + edge;

    if (isVisible())
        setBounds (getBounds().withSizeKeepingCentre (width, height));
    else
        centreAroundComponent (centreOn, width, height);

    // The buttons centred in a row at the bottom.
    auto x = (width - buttonsWidth) / 2;
    for (auto* button : answers)
    {
        button->setTopLeftPosition (x, buttonsY);
        x += button->getWidth() + buttonSpacing;
    }

    repaint();
}

void QuestionBox::paint (juce::Graphics& g)
{
    // As JUCE's own boxes look, but for the icon, which lies inside.
    const auto bounds = getLocalBounds().toFloat().reduced (1.0f);
    constexpr float corner = 4.0f;

    g.setColour (findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, corner);
    g.setColour (findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (bounds, corner, 2.0f);

    if (getAlertType() != juce::MessageBoxIconType::NoIcon)
        drawIcon (g, iconArea.toFloat());

    auto& lf = getLookAndFeel();
    g.setColour (findColour (juce::AlertWindow::textColourId));

    g.setFont (lf.getAlertWindowTitleFont());
    g.drawText (getName(), titleArea, juce::Justification::centredLeft, false);

    // Line by line as measured: drawing never wraps a line again.
    g.setFont (lf.getAlertWindowMessageFont());
    auto area = messageArea;
    for (const auto& line : lines)
        g.drawText (line, area.removeFromTop (lineHeight), juce::Justification::centredLeft, false);
}

void QuestionBox::drawIcon (juce::Graphics& g, juce::Rectangle<float> area) const
{
    juce::Path icon;
    juce::Colour colour;
    juce::juce_wchar character = '?';

    if (getAlertType() == juce::MessageBoxIconType::WarningIcon)
    {
        character = '!';
        icon.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(), area.getBottom());
        icon = icon.createPathWithRoundedCorners (4.0f);
        colour = juce::Colour (0xffff2a00).withAlpha (0.7f);
    }
    else
    {
        character = getAlertType() == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
        icon.addEllipse (area);
        colour = juce::Colour (0xff00b0b9).withAlpha (0.7f);
    }

    // The character is cut out of the shape.
    const auto glyphArea = getAlertType() == juce::MessageBoxIconType::WarningIcon
                             ? area.withTrimmedTop (area.getHeight() * 0.25f)
                             : area;
    juce::GlyphArrangement glyph;
    glyph.addFittedText ({ glyphArea.getHeight() * 0.8f, juce::Font::bold }, juce::String::charToString (character),
                         glyphArea.getX(), glyphArea.getY(), glyphArea.getWidth(), glyphArea.getHeight(),
                         juce::Justification::centred, 1);
    glyph.createPath (icon);
    icon.setUsingNonZeroWinding (false);

    g.setColour (colour);
    g.fillPath (icon);
}

//==============================================================================
QuestionBox* ask (juce::Component& asking, const Question& question, std::function<void (int)> answered)
{
    auto* box = new QuestionBox (question.title, question.message, question.icon, questionsCentreOn (asking));

    if (question.returnAnswersNo)
    {
        box->addAnswer (question.yes, 1);
        box->addAnswer (question.no, 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    }
    else
    {
        box->addAnswer (question.yes, 1, juce::KeyPress (juce::KeyPress::returnKey));
        box->addAnswer (question.no, 0, juce::KeyPress (juce::KeyPress::escapeKey));
    }

    box->enterModalState (true, answered != nullptr ? juce::ModalCallbackFunction::create (std::move (answered)) : nullptr, true);
    return box;
}

QuestionBox* tell (juce::Component& asking, const juce::String& title, const juce::String& message,
                   juce::MessageBoxIconType icon, float textWidth, const juce::String& button)
{
    auto* box = new QuestionBox (title, message, icon, questionsCentreOn (asking), textWidth);
    box->addAnswer (button, 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    box->enterModalState (true, nullptr, true);
    return box;
}

} // namespace vx40::ui
