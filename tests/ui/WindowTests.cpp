// The window itself: layout, hidden shortcuts, colours, the gong panels.

#include "GuiTestSupport.h"

#include <app/VX40Application.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using juce::Rectangle;

namespace
{
    constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
    constexpr int shift = juce::ModifierKeys::shiftModifier;
    constexpr int alt = juce::ModifierKeys::altModifier;

    /** WCAG's relative luminance of a colour. */
    double luminance (juce::Colour colour)
    {
        const auto channel = [] (juce::uint8 value)
        {
            const auto c = value / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
        };

        return 0.2126 * channel (colour.getRed()) + 0.7152 * channel (colour.getGreen()) + 0.0722 * channel (colour.getBlue());
    }

    /** WCAG's contrast ratio of two colours, from 1 (none) to 21 (black on white). */
    double contrast (juce::Colour a, juce::Colour b)
    {
        const auto la = luminance (a), lb = luminance (b);
        return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
    }

    /** The colour of every fully opaque pixel of an image; transparent when they differ or there are none. */
    juce::Colour onlyOpaqueColour (const juce::Image& image)
    {
        std::optional<juce::Colour> seen;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                if (pixel.getAlpha() != 255)
                    continue;
                if (seen.has_value() && *seen != pixel)
                    return juce::Colours::transparentBlack;
                seen = pixel;
            }

        return seen.value_or (juce::Colours::transparentBlack);
    }
}

TEST (Window, LayoutAtBothSizes)
{
    MainContentComponent content;
    MainContentComponentProbe probe { content };

    struct Row { juce::Component* child; Rectangle<int> small, tall; };

    const Row rows[] = {
        { &probe.ports(),         { 8, 8, 592, 24 },     { 8, 8, 592, 24 } },
        { &probe.refreshButton(), { 608, 8, 24, 24 },    { 608, 8, 24, 24 } },
        { &probe.readButton(),    { 8, 40, 80, 24 },     { 8, 40, 80, 24 } },
        { &probe.writeButton(),   { 96, 40, 80, 24 },    { 96, 40, 80, 24 } },
        { &probe.fileName(),      { 432, 40, 200, 24 },  { 432, 40, 200, 24 } },
        { &probe.fileNameLabel(), { 352, 40, 80, 24 },   { 352, 40, 80, 24 } },
        { &probe.phoneNumbers(),  { 8, 72, 624, 284 },   { 8, 72, 624, 276 } },
        { &probe.gong(),          { 8, 364, 624, 24 },   { 8, 356, 624, 24 } },
        { &probe.gongR(),         {},                    { 8, 388, 624, 24 } },
        { &probe.status(),        { 0, 396, 640, 420 - 396 }, { 0, 420, 640, 24 } },
    };

    EXPECT_EQ (content.getBounds(), Rectangle<int> (0, 0, 640, 420));
    for (const auto& row : rows)
    {
        if (! row.small.isEmpty())
        {
            EXPECT_EQ (row.child->getBounds(), row.small) << row.child->getName();
        }
    }

    ASSERT_TRUE (content.keyPressed (juce::KeyPress ('G', ctrl | shift, 0)));
    EXPECT_EQ (content.getBounds(), Rectangle<int> (0, 0, 640, 444));
    for (const auto& row : rows)
        EXPECT_EQ (row.child->getBounds(), row.tall) << row.child->getName();

    // The logo covers the 80 x 24 area between Write and the file-name field.
    ASSERT_NE (probe.logo(), nullptr);
    const auto logoArea = probe.logo()->getDrawableBounds().transformedBy (probe.logo()->getTransform());
    EXPECT_NEAR (logoArea.getCentreX(), 320.0f, 0.5f);
    EXPECT_NEAR (logoArea.getCentreY(), 52.0f, 0.5f);
    EXPECT_GE (logoArea.getWidth(), 79.5f);
    EXPECT_GE (logoArea.getHeight(), 23.5f);

    ASSERT_TRUE (content.keyPressed (juce::KeyPress ('G', ctrl | shift, 0)));
    EXPECT_EQ (content.getBounds(), Rectangle<int> (0, 0, 640, 420));
    EXPECT_EQ (probe.gong().getBounds(), Rectangle<int> (8, 364, 624, 24));
    EXPECT_FALSE (probe.gongR().isVisible());
}

TEST (Window, HiddenShortcutsNeedCtrlAndShift)
{
    struct Case { int modifiers; int key; bool used; bool fileNameShown; bool gongRShown; };

    const Case cases[] = {
        { ctrl | shift,        'N', true,  true,  false },
        { ctrl | shift | alt,  'N', true,  true,  false },
        { ctrl | shift,        'G', true,  false, true },
        { ctrl | shift | alt,  'G', true,  false, true },
        { ctrl,                'N', false, false, false },
        { shift,               'N', false, false, false },
        { 0,                   'N', false, false, false },
        { ctrl,                'G', false, false, false },
        { shift,               'G', false, false, false },
        { 0,                   'G', false, false, false },
        { ctrl | shift,        'R', false, false, false },   // the gong save needs Alt too
        { ctrl,                'R', false, false, false },
        { ctrl | shift,        'X', false, false, false },
    };

    for (const auto& c : cases)
    {
        MainContentComponent content;
        MainContentComponentProbe probe { content };
        const auto statusBefore = probe.statusText();

        EXPECT_EQ (content.keyPressed (juce::KeyPress (c.key, c.modifiers, 0)), c.used) << (char) c.key << c.modifiers;
        EXPECT_EQ (probe.fileName().isVisible(), c.fileNameShown) << (char) c.key << c.modifiers;
        EXPECT_EQ (probe.fileNameLabel().isVisible(), c.fileNameShown) << (char) c.key << c.modifiers;
        EXPECT_EQ (probe.gongR().isVisible(), c.gongRShown) << (char) c.key << c.modifiers;
        EXPECT_EQ (content.getHeight(), c.gongRShown ? 444 : 420);
        EXPECT_EQ (probe.statusText(), statusBefore);
    }

    // A second press hides the field again; it keeps its text.
    MainContentComponent content;
    MainContentComponentProbe probe { content };
    content.keyPressed (juce::KeyPress ('N', ctrl | shift, 0));
    probe.fileName().setText ("other.txt");
    content.keyPressed (juce::KeyPress ('N', ctrl | shift, 0));
    EXPECT_FALSE (probe.fileName().isVisible());
    EXPECT_FALSE (probe.fileNameLabel().isVisible());
    EXPECT_EQ (probe.fileName().getText(), "other.txt");
}

TEST (Window, TitleSizeFollowsTheContentAndCannotBeResized)
{
    VX40Application::MainWindow window ("Orvek VX40 Configurator 0.8.0");

    EXPECT_EQ (window.getName(), "Orvek VX40 Configurator 0.8.0");
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    EXPECT_FALSE (window.isResizable());
    EXPECT_TRUE (window.isVisible());

    auto* content = dynamic_cast<MainContentComponent*> (window.getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (window.getLocalBounds(), Rectangle<int> (0, 0, 640, 420));

    const auto display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds());
    ASSERT_NE (display, nullptr);
    EXPECT_NEAR (window.getScreenBounds().getCentreX(), display->userArea.getCentreX(), 1);

    content->keyPressed (juce::KeyPress ('G', ctrl | shift, 0));
    EXPECT_EQ (window.getLocalBounds(), Rectangle<int> (0, 0, 640, 444));

    content->keyPressed (juce::KeyPress ('G', ctrl | shift, 0));
    EXPECT_EQ (window.getLocalBounds(), Rectangle<int> (0, 0, 640, 420));
}

TEST (Window, RefreshIconInItsThreeStates)
{
    MainContentComponent content;
    MainContentComponentProbe probe { content };
    auto& button = probe.refreshButton();

    struct Case { juce::Button::ButtonState state; juce::Colour colour; };

    for (const auto& c : { Case { juce::Button::buttonNormal, juce::Colour (0xFFE8EAED) },
                           Case { juce::Button::buttonOver,   juce::Colours::cyan },
                           Case { juce::Button::buttonDown,   juce::Colour (0xFF555555) } })
    {
        button.setState (c.state);
        const auto image = button.createComponentSnapshot (button.getLocalBounds(), false, 2.0f);
        EXPECT_EQ (onlyOpaqueColour (image).getARGB(), c.colour.getARGB()) << (int) c.state;
    }

    EXPECT_EQ (button.getName(), "Refresh ports");
    EXPECT_EQ (button.getTooltip(), "Refresh ports");
    EXPECT_EQ (button.getStyle(), juce::DrawableButton::ImageFitted);
}

TEST (Window, BackgroundsAndStatusLine)
{
    MainContentComponent content;
    MainContentComponentProbe probe { content };
    const juce::Colour darkBlue (0xFF001F36);

    const auto window = content.createComponentSnapshot (content.getLocalBounds());
    EXPECT_EQ (window.getPixelAt (4, 4), darkBlue);            // margin left of the port chooser
    EXPECT_EQ (window.getPixelAt (200, 52), darkBlue);         // between Write and the logo
    EXPECT_EQ (window.getPixelAt (4, 380), darkBlue);
    EXPECT_EQ (window.getPixelAt (636, 400), juce::Colour (0xFFD3D3D3));   // the status line

    // Its text is readable: dark on the light grey, a contrast of at least 4.5:1,
    // as set and as drawn (the strongest pixel of the drawn text).
    const juce::Colour statusGrey (0xFFD3D3D3);
    EXPECT_GE (contrast (probe.status().findColour (juce::Label::textColourId), statusGrey), 4.5);

    auto strongest = statusGrey;
    for (int y = 396; y < 420; ++y)
        for (int x = 0; x < 200; ++x)
            if (contrast (window.getPixelAt (x, y), statusGrey) > contrast (strongest, statusGrey))
                strongest = window.getPixelAt (x, y);

    EXPECT_GE (contrast (strongest, statusGrey), 4.5) << strongest.toDisplayString (false);
    EXPECT_LT (luminance (strongest), luminance (statusGrey)) << "dark text, not light";

    // The gong row: dark blue in the gaps between field, Browse and Write.
    auto& panel = probe.gong();
    const auto row = panel.createComponentSnapshot (panel.getLocalBounds());
    EXPECT_EQ (row.getPixelAt (452, 12), darkBlue);
    EXPECT_EQ (row.getPixelAt (540, 12), darkBlue);

    EXPECT_EQ (probe.statusText(), "Ready");
    EXPECT_EQ (probe.phoneNumbers().getTextToShowWhenEmpty(),
               "Type in phone numbers. Each on a separate line. Use # for comments.");
    EXPECT_EQ (probe.readButton().getTooltip(), "Read file from device");
    EXPECT_EQ (probe.writeButton().getTooltip(), "Write file to device");
    EXPECT_EQ (probe.fileName().getText(), "phone_numbers.txt");
}

TEST (GongPanel, TitlesFieldAndButtons)
{
    MainContentComponent content;
    MainContentComponentProbe probe { content };
    GongComponentProbe first { probe.gong() };

    EXPECT_EQ (probe.gong().titleLabel->getText(), "Gong audio");
    EXPECT_EQ (probe.gongR().titleLabel->getText(), "GongR audio");
    EXPECT_EQ (first.path().getText(), "");
    EXPECT_EQ (first.path().getBounds(), Rectangle<int> (90, 0, 358, 24));
    EXPECT_EQ (first.browse().getBounds(), Rectangle<int> (456, 0, 80, 24));
    EXPECT_EQ (first.write().getBounds(), Rectangle<int> (544, 0, 80, 24));
    EXPECT_EQ (first.browse().getTooltip(), "Opens a file dialog...");
    EXPECT_EQ (first.write().getTooltip(), "");
}

TEST (GongPanel, BrowseFillsThePathAndCancelKeepsIt)
{
    GongComponent panel;
    GongComponentProbe probe { panel };
    const auto chosen = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("bell.mp3");

    probe.path().setText ("typed by hand.mp3");
    panel.setFileChooserForTesting ([] { return juce::File(); });
    probe.browse().triggerClick();
    pumpMessages();
    EXPECT_EQ (panel.getFileName(), "typed by hand.mp3");

    panel.setFileChooserForTesting ([chosen] { return chosen; });
    probe.browse().triggerClick();
    pumpMessages();
    EXPECT_EQ (panel.getFileName(), chosen.getFullPathName());
}

TEST (GongPanel, WriteAnnouncesEvenAnEmptyPath)
{
    struct Counter : juce::ChangeListener
    {
        int calls = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
    } counter;

    GongComponent panel;
    GongComponentProbe probe { panel };
    panel.addChangeListener (&counter);

    probe.write().triggerClick();
    probe.write().triggerClick();
    pumpMessages (200);
    EXPECT_EQ (counter.calls, 1) << "pending change messages are delivered once";

    panel.removeChangeListener (&counter);
}

TEST (Window, EveryControlHasANameForScreenReaders)
{
    // Screen readers reach only components on the desktop.
    VX40Application::MainWindow window ("Orvek VX40 Configurator 0.8.0");
    auto& content = *dynamic_cast<MainContentComponent*> (window.getContentComponent());
    content.keyPressed (juce::KeyPress ('N', ctrl | shift, 0));
    content.keyPressed (juce::KeyPress ('G', ctrl | shift, 0));

    juce::StringArray titles;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& component)
    {
        for (auto* child : component.getChildren())
        {
            auto* handler = child->getAccessibilityHandler();
            const auto focusable = dynamic_cast<juce::Button*> (child) != nullptr
                                || dynamic_cast<juce::TextEditor*> (child) != nullptr
                                || dynamic_cast<juce::ComboBox*> (child) != nullptr;

            if (focusable && child->isVisible())
            {
                ASSERT_NE (handler, nullptr) << child->getName();
                const auto title = handler->getTitle();
                EXPECT_TRUE (title.isNotEmpty()) << "a control without a name: " << child->getName();
                titles.add (title);
            }

            visit (*child);
        }
    };
    visit (content);

    EXPECT_TRUE (titles.contains ("Refresh ports"));
    EXPECT_TRUE (titles.contains ("Gong audio file"));
    EXPECT_TRUE (titles.contains ("GongR audio file"));
    EXPECT_TRUE (titles.contains ("Device file name"));
    EXPECT_TRUE (titles.contains ("Phone numbers"));
}
