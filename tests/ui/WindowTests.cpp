// The window itself: layout, hidden shortcuts, colours, the gong panels.

#include "GuiTestSupport.h"
#include "Mp3Fixtures.h"

#include <app/MainWindow.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vx40::test
{

using juce::Rectangle;

namespace
{
    // These three are OR-ed together into the modifier argument of juce::KeyPress, for example
    // ctrl | shift for the hidden shortcuts.
    constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
    constexpr int shift = juce::ModifierKeys::shiftModifier;
    constexpr int alt = juce::ModifierKeys::altModifier;

    /** The colour of every fully opaque pixel of an image; transparent when they differ or there are none. */
    juce::Colour onlyOpaqueColour (const juce::Image& image)
    {
        // Empty until the first opaque pixel turns up, so that "nothing seen yet" cannot be
        // mistaken for a colour.
        std::optional<juce::Colour> seen;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                // Anti-aliased edges have an alpha below 255; they are skipped because only the
                // solid part of a shape carries its plain colour.
                if (pixel.getAlpha() != 255)
                    continue;
                if (seen.has_value() && *seen != pixel)
                    return juce::Colours::transparentBlack;
                seen = pixel;
            }

        // An image without one opaque pixel gives transparent black (ARGB 0). None of the colours
        // the refresh test expects equals it, so an icon that draws nothing fails there.
        return seen.value_or (juce::Colours::transparentBlack);
    }
}

namespace
{
    /** A control the operator sees (or the logo), by the name a failure gives it. */
    struct Control
    {
        juce::String name;
        juce::Component* component;
    };

    /** The window's controls as the operator sees them, wherever they sit in the
        component tree: buttons, fields, lists, labels and the logo. */
    std::vector<Control> visibleControls (ui::MainContentComponent& content)
    {
        std::vector<Control> found;

        // A std::function, because the lambda calls itself by name; it captures itself and the
        // result list by reference, which is fine as it runs only inside this function.
        std::function<void (juce::Component&, const juce::String&)> visit = [&] (juce::Component& parent, const juce::String& path)
        {
            for (auto* child : parent.getChildren())
            {
                // Skipping a hidden child skips its whole subtree too. isVisible() tells only a
                // component's own flag, so descending would report children of a hidden panel as
                // if they were on screen.
                if (! child->isVisible())
                    continue;

                // The name grows into a path, parent first. Title, then component name, then C++
                // type name: the last one is there for any component, so a failure message always
                // has something to print.
                const auto name = path + "/" + (child->getTitle().isNotEmpty() ? child->getTitle()
                                                 : child->getName().isNotEmpty() ? child->getName()
                                                 : juce::String (typeid (*child).name()));

                const auto isControl = dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::TextEditor*> (child) != nullptr
                                    || dynamic_cast<juce::ComboBox*> (child) != nullptr || dynamic_cast<juce::Label*> (child) != nullptr
                                    || dynamic_cast<juce::Drawable*> (child) != nullptr;

                // The walk stops at a control. The parts inside one, such as the label within a
                // combo box, lie over their owner by design and would count as overlaps.
                if (isControl)
                    found.push_back ({ name, child });
                else
                    visit (*child, name);
            }
        };

        visit (content, {});
        return found;
    }

    /** Where a child is, in the window's coordinates. */
    Rectangle<int> inWindow (ui::MainContentComponent& content, juce::Component& child)
    {
        // getLocalArea converts through all the parents in between, so a button inside a gong
        // panel and one placed directly in the window can be compared.
        return content.getLocalArea (&child, child.getLocalBounds());
    }
}

TEST (Window, EveryControlLiesInsideTheWindowAndNoneCoversAnother)
{
    ui::MainContentComponent content (listing (namedPorts ({ { L"VX40 AT PORT (ttyUSB0)", L"/dev/ttyUSB0" } })));
    MainContentComponentProbe probe { content };

    // The two places where one control is meant to lie over another.
    const std::pair<juce::Component*, juce::Component*> meantToOverlap[] = {
        { &probe.fileNameLabel(), probe.logo() },              // the label's left end over the logo's right end
        { &probe.cancelButton(), &probe.status() },            // Cancel on the status line
    };

    // The pair may come in either order, since the order of the list depends on the component
    // tree.
    const auto allowed = [&] (juce::Component* a, juce::Component* b)
    {
        for (const auto& [first, second] : meantToOverlap)
            if ((a == first && b == second) || (a == second && b == first))
                return true;
        return false;
    };

    // Everything that can be shown at once: the file-name field, the second gong, Cancel.
    for (const bool secondGong : { false, true })
    {
        SCOPED_TRACE (secondGong ? "with the second gong panel" : "one gong panel");
        // Ctrl+Shift+N and Ctrl+Shift+G are toggles. The first press shows the optional controls;
        // the same presses at the end of the round hide them, so that the second round starts from
        // the same state.
        content.keyPressed (juce::KeyPress ('N', ctrl | shift, 0));
        if (secondGong)
            content.keyPressed (juce::KeyPress ('G', ctrl | shift, 0));
        // Cancel is shown directly through the status bar, so no transfer has to run for this
        // test.
        probe.statusBar().showCancel (true);

        const auto controls = visibleControls (content);
        // Without a lower limit, a walk that found few or no controls would pass the loops below
        // without checking anything.
        ASSERT_GE (controls.size(), 14u) << "port list, refresh, Read, Write, file name and label, editor, gong rows, status, Cancel, logo";

        for (std::size_t i = 0; i < controls.size(); ++i)
        {
            const auto area = inWindow (content, *controls[i].component);
            // An empty area intersects nothing, so a control that was never given a size would
            // slip through the overlap check.
            EXPECT_FALSE (area.isEmpty()) << controls[i].name;
            EXPECT_TRUE (content.getLocalBounds().contains (area)) << controls[i].name << " at " << area.toString();

            // Starting at i + 1 compares each pair once and no control with itself.
            for (std::size_t j = i + 1; j < controls.size(); ++j)
            {
                const auto other = inWindow (content, *controls[j].component);
                // Equality works in both directions: an unplanned overlap fails, and so does a
                // planned pair that no longer overlaps. If the layout separates such a pair, its
                // entry above has to go.
                EXPECT_EQ (area.intersects (other), allowed (controls[i].component, controls[j].component))
                    << controls[i].name << " at " << area.toString() << ", " << controls[j].name << " at " << other.toString();
            }
        }

        content.keyPressed (juce::KeyPress ('N', ctrl | shift, 0));
        if (secondGong)
            content.keyPressed (juce::KeyPress ('G', ctrl | shift, 0));
        probe.statusBar().showCancel (false);
    }
}

TEST (Window, ClicksBetweenTheControlsReachTheWindow)
{
    // The window takes the keyboard focus from a click on its background: the
    // rows that group the controls must not catch such clicks themselves.
    ui::MainContentComponent content (noPorts());
    // getComponentAt finds nothing in a component that is not visible, and a new JUCE component
    // starts out hidden.
    content.setVisible (true);   // as in its window

    struct Case { const char* where; juce::Point<int> point; };

    // The points follow from the layout: the port list ends at x 600 and refresh starts at 608, so
    // 604 lies between them; the editor ends at y 356 and the gong row starts at 364, so 360 lies
    // between those.
    const Case cases[] = {
        { "the margin",                         { 4, 4 } },
        { "between the port list and refresh",  { 604, 20 } },
        { "between Write and the logo",         { 200, 52 } },
        { "on the logo",                        { 300, 52 } },
        { "between Read/Write and the editor",  { 320, 68 } },
        { "between the editor and the gong",    { 320, 360 } },
    };

    // getComponentAt returns the innermost component that accepts the point. A grouping row or a
    // logo that took mouse clicks would be returned here in place of the content.
    for (const auto& c : cases)
        EXPECT_EQ (content.getComponentAt (c.point), &content) << c.where;
}

TEST (Window, LayoutAtBothSizes)
{
    ui::MainContentComponent content (noPorts());
    MainContentComponentProbe probe { content };

    // The small rectangle is for one gong panel, the tall one for two. An empty small rectangle
    // means that the row has no place to check in the small window.
    struct Row { const char* name; juce::Component* child; Rectangle<int> small, tall; };

    // The window's positions, in its own coordinates.
    const Row rows[] = {
        { "port list",       &probe.ports(),         { 8, 8, 592, 24 },     { 8, 8, 592, 24 } },
        { "refresh",         &probe.refreshButton(), { 608, 8, 24, 24 },    { 608, 8, 24, 24 } },
        { "Read",            &probe.readButton(),    { 8, 40, 80, 24 },     { 8, 40, 80, 24 } },
        { "Write",           &probe.writeButton(),   { 96, 40, 80, 24 },    { 96, 40, 80, 24 } },
        { "file name",       &probe.fileName(),      { 432, 40, 200, 24 },  { 432, 40, 200, 24 } },
        { "file name label", &probe.fileNameLabel(), { 352, 40, 80, 24 },   { 352, 40, 80, 24 } },
        { "phone numbers",   &probe.phoneNumbers(),  { 8, 72, 624, 284 },   { 8, 72, 624, 276 } },
        { "gong",            &probe.gong(),          { 8, 364, 624, 24 },   { 8, 356, 624, 24 } },
        { "gongR",           &probe.gongR(),         {},                    { 8, 388, 624, 24 } },
        { "status",          &probe.status(),        { 0, 396, 640, 24 },   { 0, 420, 640, 24 } },
        { "Cancel",          &probe.cancelButton(),  { 556, 398, 80, 20 },  { 556, 422, 80, 20 } },
    };

    EXPECT_EQ (content.getBounds(), Rectangle<int> (0, 0, 640, 420));
    for (const auto& row : rows)
    {
        // Only gongR has an empty rectangle here: it is hidden until the shortcut shows it, and
        // its bounds before that are of no interest.
        if (! row.small.isEmpty())
        {
            EXPECT_EQ (inWindow (content, *row.child), row.small) << row.name;
        }
    }

    ASSERT_TRUE (content.keyPressed (juce::KeyPress ('G', ctrl | shift, 0)));
    // The second panel needs 32 pixels, 24 for itself and 8 for the gap. The window grows by 24
    // (420 to 444) and the editor gives up the other 8 (284 to 276), which moves the first gong
    // row from y 364 to 356.
    EXPECT_EQ (content.getBounds(), Rectangle<int> (0, 0, 640, 444));
    for (const auto& row : rows)
        EXPECT_EQ (inWindow (content, *row.child), row.tall) << row.name;

    // The logo covers the 80 x 24 area in the middle of the Read/Write row.
    ASSERT_NE (probe.logo(), nullptr);
    // The logo is scaled and moved by its transform, so its exact place is its drawable bounds
    // with that transform applied, in fractions of a pixel.
    const auto logoArea = probe.logo()->getDrawableBounds().transformedBy (probe.logo()->getTransform());
    // The middle of the 640 wide window, and below it the middle of the row: 40 + 24 / 2 = 52.
    // Half a pixel is left for rounding.
    EXPECT_NEAR (logoArea.getCentreX(), 320.0f, 0.5f);
    EXPECT_NEAR (logoArea.getCentreY(), 52.0f, 0.5f);
    EXPECT_GE (logoArea.getWidth(), 79.5f);
    EXPECT_GE (logoArea.getHeight(), 23.5f);

    // The same key takes the panel away again; height, gong row and visibility must all return to
    // where they began.
    ASSERT_TRUE (content.keyPressed (juce::KeyPress ('G', ctrl | shift, 0)));
    EXPECT_EQ (content.getBounds(), Rectangle<int> (0, 0, 640, 420));
    EXPECT_EQ (inWindow (content, probe.gong()), Rectangle<int> (8, 364, 624, 24));
    EXPECT_FALSE (probe.gongR().isVisible());
}

TEST (Window, TheFileNameLabelsTextLiesBesideTheLogoNotOnIt)
{
    // What the label draws: the pixels that change when the field and its
    // label are shown, within the label's bounds (which keep their place,
    // over the logo's right end).
    for (const bool secondGong : { false, true })
    {
        SCOPED_TRACE (secondGong ? "with the second gong panel" : "one gong panel");
        // A new window for each round, so no shortcut has to be undone at the end.
        ui::MainContentComponent content (noPorts());
        MainContentComponentProbe probe { content };
        ASSERT_NE (probe.logo(), nullptr);

        if (secondGong)
            content.keyPressed (juce::KeyPress ('G', ctrl | shift, 0));

        // Both pictures must be taken at the same window size. That is why the second gong panel
        // is switched on before the first picture: between the two, only the N shortcut may change
        // anything.
        const auto hidden = content.createComponentSnapshot (content.getLocalBounds());
        content.keyPressed (juce::KeyPress ('N', ctrl | shift, 0));
        const auto shown = content.createComponentSnapshot (content.getLocalBounds());

        // The label spans x 352 to 432 and the logo reaches to about 360, so their bounds share
        // some 8 pixels. The field itself starts at 432, just outside the area compared.
        const auto labelArea = inWindow (content, probe.fileNameLabel());
        const auto logoArea = inWindow (content, *probe.logo());
        // If the bounds no longer met, the count of text pixels on the logo would be zero whatever
        // the label draws, and the test would prove nothing.
        ASSERT_TRUE (labelArea.intersects (logoArea)) << "the label's bounds reach over the logo, as laid out";

        // leftmost starts at the label's right edge, so the first changed pixel replaces it; it
        // serves only the failure message.
        int textPixels = 0, onLogo = 0, leftmost = labelArea.getRight();

        for (int y = labelArea.getY(); y < labelArea.getBottom(); ++y)
            for (int x = labelArea.getX(); x < labelArea.getRight(); ++x)
                if (shown.getPixelAt (x, y) != hidden.getPixelAt (x, y))
                {
                    ++textPixels;
                    onLogo += logoArea.contains (x, y) ? 1 : 0;
                    leftmost = std::min (leftmost, x);
                }

        // Guards the check below it: a label that draws no text at all would also leave the logo
        // untouched.
        EXPECT_GT (textPixels, 50) << "the label's text was drawn";
        EXPECT_EQ (onLogo, 0) << "\"File name:\" from x " << leftmost << ", the logo " << logoArea.toString();
    }
}

TEST (Window, HiddenShortcutsNeedCtrlAndShift)
{
    // used is what keyPressed must return: true for a key the window consumed, false for one it
    // leaves to others.
    struct Case { int modifiers; int key; bool used; bool fileNameShown; bool gongRShown; };

    // Ctrl and Shift are both required, while Alt on top does no harm for N and G. With either of
    // the two missing, the key must pass through unused.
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

    // Each case gets its own window, because the shortcuts toggle and would otherwise build on the
    // case before.
    for (const auto& c : cases)
    {
        ui::MainContentComponent content (noPorts());
        MainContentComponentProbe probe { content };
        const auto statusBefore = probe.statusText();

        EXPECT_EQ (content.keyPressed (juce::KeyPress (c.key, c.modifiers, 0)), c.used) << (char) c.key << c.modifiers;
        EXPECT_EQ (probe.fileName().isVisible(), c.fileNameShown) << (char) c.key << c.modifiers;
        EXPECT_EQ (probe.fileNameLabel().isVisible(), c.fileNameShown) << (char) c.key << c.modifiers;
        EXPECT_EQ (probe.gongR().isVisible(), c.gongRShown) << (char) c.key << c.modifiers;
        EXPECT_EQ (content.getHeight(), c.gongRShown ? 444 : 420);
        // Neither a used nor an ignored key may leave a trace in the status line.
        EXPECT_EQ (probe.statusText(), statusBefore);
    }

    // A second press hides the field again; it keeps its text.
    ui::MainContentComponent content (noPorts());
    MainContentComponentProbe probe { content };
    content.keyPressed (juce::KeyPress ('N', ctrl | shift, 0));
    // A text other than the preset phone_numbers.txt, so that a reset to the default on hiding
    // would show.
    probe.fileName().setText ("other.txt");
    content.keyPressed (juce::KeyPress ('N', ctrl | shift, 0));
    EXPECT_FALSE (probe.fileName().isVisible());
    EXPECT_FALSE (probe.fileNameLabel().isVisible());
    EXPECT_EQ (probe.fileName().getText(), "other.txt");
}

TEST (Window, TitleSizeFollowsTheContentAndCannotBeResized)
{
    juce::ApplicationCommandManager commands;
    app::MainWindow window ("Orvek VX40 Configurator 0.8.0", commands, [] {}, noPorts());

    EXPECT_EQ (window.getName(), "Orvek VX40 Configurator 0.8.0");
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    EXPECT_FALSE (window.isResizable());
    EXPECT_TRUE (window.isVisible());

    // The shortcuts are sent to the content itself, so the window's content component has to be
    // the real MainContentComponent.
    auto* content = dynamic_cast<ui::MainContentComponent*> (window.getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (window.getLocalBounds(), Rectangle<int> (0, 0, 640, 444));   // the menu bar's 24 over the content

    const auto display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds());
    ASSERT_NE (display, nullptr);
    // Centred on the display's usable area, from left to right; one pixel is allowed for
    // whole-number rounding.
    EXPECT_NEAR (window.getScreenBounds().getCentreX(), display->userArea.getCentreX(), 1);

    content->keyPressed (juce::KeyPress ('G', ctrl | shift, 0));
    // 468 is the content's 444 with two gong panels plus the menu bar's 24. The window must follow
    // its content although the user cannot resize it.
    EXPECT_EQ (window.getLocalBounds(), Rectangle<int> (0, 0, 640, 468));

    content->keyPressed (juce::KeyPress ('G', ctrl | shift, 0));
    EXPECT_EQ (window.getLocalBounds(), Rectangle<int> (0, 0, 640, 444));
}

TEST (Window, RefreshIconInItsThreeStates)
{
    ui::MainContentComponent content (noPorts());
    MainContentComponentProbe probe { content };
    auto& button = probe.refreshButton();

    struct Case { juce::Button::ButtonState state; juce::Colour colour; };

    for (const auto& c : { Case { juce::Button::buttonNormal, juce::Colour (0xFFE8EAED) },
                           Case { juce::Button::buttonOver,   juce::Colours::cyan },
                           Case { juce::Button::buttonDown,   juce::Colour (0xFF555555) } })
    {
        // Setting the state by hand shows the hover and pressed icons without a real mouse.
        button.setState (c.state);
        // Drawn at twice the size, so the 24 x 24 button gives a 48 x 48 image and thin strokes
        // have more fully opaque pixels to judge.
        const auto image = button.createComponentSnapshot (button.getLocalBounds(), false, 2.0f);
        // This also proves that the icon has one colour only: two different opaque colours make
        // the helper return transparent black, which matches none of the cases.
        EXPECT_EQ (onlyOpaqueColour (image).getARGB(), c.colour.getARGB()) << (int) c.state;
    }

    EXPECT_EQ (button.getName(), "Refresh ports");
    EXPECT_EQ (button.getTooltip(), "Refresh ports");
    EXPECT_EQ (button.getStyle(), juce::DrawableButton::ImageFitted);
}

TEST (Window, BackgroundsAndStatusLine)
{
    ui::MainContentComponent content (noPorts());
    MainContentComponentProbe probe { content };
    const juce::Colour darkBlue (0xFF001F36);

    // One picture serves all the window checks below. The window has a single gong panel here, so
    // the status line covers y 396 to 420.
    const auto window = content.createComponentSnapshot (content.getLocalBounds());
    EXPECT_EQ (window.getPixelAt (4, 4), darkBlue);            // margin left of the port chooser
    EXPECT_EQ (window.getPixelAt (200, 52), darkBlue);         // between Write and the logo
    EXPECT_EQ (window.getPixelAt (4, 380), darkBlue);
    // x 636 is just right of the place for Cancel, which spans 556 to 636, so the pixel shows the
    // line's own background.
    EXPECT_EQ (window.getPixelAt (636, 400), juce::Colour (0xFFD3D3D3));   // the status line

    // Its text is readable: dark on the light grey, a contrast of at least 4.5:1,
    // as set and as drawn (the strongest pixel of the drawn text).
    const juce::Colour statusGrey (0xFFD3D3D3);
    EXPECT_GE (contrast (probe.status().findColour (juce::Label::textColourId), statusGrey), 4.5);

    // Starts as the background itself, the weakest contrast possible. If no text is drawn it stays
    // so, and the 4.5 check fails.
    auto strongest = statusGrey;
    for (int y = 396; y < 420; ++y)
        for (int x = 0; x < 200; ++x)
            if (contrast (window.getPixelAt (x, y), statusGrey) > contrast (strongest, statusGrey))
                strongest = window.getPixelAt (x, y);

    EXPECT_GE (contrast (strongest, statusGrey), 4.5) << strongest.toDisplayString (false);
    // A contrast ratio does not tell which of the two colours is the darker one, so the direction
    // needs its own check.
    EXPECT_LT (luminance (strongest), luminance (statusGrey)) << "dark text, not light";

    // The gong row: dark blue in the gaps between field, Browse and Write.
    auto& panel = probe.gong();
    // These points are in the panel's own coordinates: the field ends at 448 and Browse starts at
    // 456, Browse ends at 536 and Write starts at 544. 452 and 540 are the middles of those gaps.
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

TEST (Window, AStatusLongerThanTheLineIsOfferedWholeAsItsTooltip)
{
    ui::StatusBar bar;
    bar.setSize (640, 24);
    // The tooltip is read from the label inside the bar, after each change of text or width.
    auto& label = StatusBarProbe { bar }.label();

    const juce::String held = "[ERROR]:Error opening serial port: in use by cutecom (process 4242)";
    const juce::String modemManager = "[ERROR]:Error opening serial port: in use by ModemManager (process 812); it takes "
                                      "ports that look like modems; the udev rule 70-vx40-configurator.rules installed "
                                      "with this program keeps it away from the VX40 once the device is plugged in again";

    bar.setText (held);
    EXPECT_EQ (label.getTooltip(), "") << "it fits";

    bar.setText (modemManager);
    EXPECT_EQ (label.getTooltip(), modemManager);

    // No new text is set here: the change of width alone must make the bar decide again whether
    // the text fits.
    bar.setSize (4000, 24);
    EXPECT_EQ (label.getTooltip(), "") << "the line grew to hold it";

    bar.setSize (640, 24);
    // Back at 640 the long text would no longer fit, so this also shows that a short text clears
    // the tooltip of the one before it.
    bar.setText ("Ready");
    EXPECT_EQ (label.getTooltip(), "");
}

TEST (GongPanel, TitlesFieldAndButtons)
{
    ui::MainContentComponent content (noPorts());
    MainContentComponentProbe probe { content };
    GongComponentProbe first { probe.gong() };

    EXPECT_EQ (GongComponentProbe { probe.gong() }.title().getText(), "Gong audio");
    EXPECT_EQ (GongComponentProbe { probe.gongR() }.title().getText(), "GongR audio");
    EXPECT_EQ (first.path().getText(), "");
    EXPECT_EQ (first.title().getBounds(), Rectangle<int> (0, 0, 90, 24));
    // The parts fill the row's 624 pixels: 90 for the title, 358 for the field, a gap of 8, 80 for
    // Browse, a gap of 8 and 80 for Write.
    EXPECT_EQ (first.path().getBounds(), Rectangle<int> (90, 0, 358, 24));
    EXPECT_EQ (first.browse().getBounds(), Rectangle<int> (456, 0, 80, 24));
    EXPECT_EQ (first.write().getBounds(), Rectangle<int> (544, 0, 80, 24));
    EXPECT_EQ (first.browse().getTooltip(), "Opens a file dialog...");
    EXPECT_EQ (first.write().getTooltip(), "");
}

TEST (GongPanel, BrowseFillsThePathAndCancelKeepsIt)
{
    TestCollaborators choosers;
    ui::GongComponent panel (choosers.forGongPanel());
    GongComponentProbe probe { panel };
    // The file is not created, since only its path is compared.
    const auto chosen = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("bell.mp3");

    probe.path().setText ("typed by hand.mp3");
    // An empty juce::File stands for a dialog that was cancelled. The path typed before it must
    // survive.
    choosers.gongOpen = [] { return juce::File(); };
    probe.browse().triggerClick();
    // triggerClick works through the message queue, so the path can only be judged after the
    // messages have run.
    pumpMessages();
    EXPECT_EQ (panel.getFileName(), "typed by hand.mp3");

    choosers.gongOpen = [chosen] { return chosen; };
    probe.browse().triggerClick();
    pumpMessages();
    EXPECT_EQ (panel.getFileName(), chosen.getFullPathName());
}

TEST (GongPanel, WriteAsksOnceAndHandsOverOnlyAReadableFile)
{
    ui::GongComponent panel;
    GongComponentProbe probe { panel };
    // The callbacks only collect what they are given; the lengths and contents of these lists show
    // how often the panel handed something over.
    juce::StringArray written, refused;
    panel.onWrite = [&written] (const juce::String& path) { written.add (path); };
    panel.onCannotWrite = [&refused] (const juce::String& status) { refused.add (status); };

    const juce::TemporaryFile mp3 (".mp3");
    const auto gong = mp3TestData (7000, 1);
    ASSERT_TRUE (mp3.getFile().replaceWithData (gong.data(), gong.size()));
    probe.path().setText (mp3.getFile().getFullPathName());

    // Presses that pile up before the question come to one question, also
    // those while the file is checked.
    probe.write().triggerClick();
    probe.write().triggerClick();
    pumpMessages (0);
    probe.write().triggerClick();
    ASSERT_TRUE (waitForFileCheck (panel));
    auto* question = showingAlert();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getName(), "Confirm Overwrite");
    EXPECT_EQ (alertMessage (*question), "Are you sure you want to overwrite audio gong?");
    ASSERT_TRUE (answerAlert ("No"));
    // A second question from the piled-up presses would come only after the first is answered, so
    // the test waits once more before looking for it.
    ASSERT_TRUE (waitForFileCheck (panel));
    EXPECT_EQ (showingAlert(), nullptr) << "one question, not two";
    EXPECT_TRUE (written.isEmpty()) << "\"No\" writes nothing";

    probe.write().triggerClick();
    ASSERT_TRUE (waitForFileCheck (panel));
    ASSERT_TRUE (answerAlert ("Yes"));
    // The whole list is compared, which shows both the path and that it was handed over exactly
    // once.
    EXPECT_EQ (written, juce::StringArray (mp3.getFile().getFullPathName()));

    // An empty path names no file to read: said at once, nothing asked, nothing handed over.
    probe.path().setText ({});
    probe.write().triggerClick();
    EXPECT_EQ (showingAlert(), nullptr);
    EXPECT_FALSE (panel.isCheckingFile());
    EXPECT_EQ (refused, juce::StringArray ("ERROR: couldn't read gong file: no file was named"));
    EXPECT_EQ (written.size(), 1);

    // A job that started after Write was pressed, before or while the file is
    // checked, takes the question back.
    probe.path().setText (mp3.getFile().getFullPathName());
    probe.write().triggerClick();
    // The press is already queued when the controls are disabled, so the panel has to look at its
    // state again later; disabling the button alone would not stop it.
    panel.setTransferControlsEnabled (false);
    ASSERT_TRUE (waitForFileCheck (panel));
    EXPECT_EQ (showingAlert(), nullptr);

    // (A long file, so that the job can come while it is checked.)
    const juce::TemporaryFile longMp3 (".mp3");
    // 10 << 20 is 10,485,760 bytes.
    const auto longGong = mp3TestData (10 << 20, 2);
    ASSERT_TRUE (longMp3.getFile().replaceWithData (longGong.data(), longGong.size()));
    probe.path().setText (longMp3.getFile().getFullPathName());
    // The case above left the controls disabled; without this line the press would be refused for
    // that reason and not because of the job.
    panel.setTransferControlsEnabled (true);
    probe.write().triggerClick();
    // A short pump lets the click be handled and the check begin. The controls are then disabled
    // while the check is meant to be still running.
    pumpMessages (5);
    panel.setTransferControlsEnabled (false);
    ASSERT_TRUE (waitForFileCheck (panel));
    EXPECT_EQ (showingAlert(), nullptr);
    // Still the single path from the "Yes" above: neither interrupted press handed anything over.
    EXPECT_EQ (written.size(), 1);
}

TEST (GongPanel, TheFileIsCheckedBesideTheMessageThreadAndItsTooltipFollows)
{
    // A 10 MB gong: its check takes a while, and the window must not wait for it.
    ui::GongComponent panel;
    const juce::TemporaryFile mp3 (".mp3");
    const auto gong = mp3TestData (10 << 20, 4);
    ASSERT_TRUE (mp3.getFile().replaceWithData (gong.data(), gong.size()));

    panel.setFileName (mp3.getFile().getFullPathName());
    // Must be asked before any messages are pumped, as the result could otherwise have arrived
    // already.
    EXPECT_TRUE (panel.isCheckingFile()) << "setting the path returned before the check was done";
    EXPECT_EQ (panel.getFileDescription(), "") << "no stale description meanwhile";

    ASSERT_TRUE (waitForFileCheck (panel));
    // Only the start is compared; what the description says after "stereo, " is left open.
    EXPECT_TRUE (panel.getFileDescription().startsWith ("MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, stereo, "))
        << panel.getFileDescription();

    // Only the newest path counts: a check overtaken by another one reports nothing.
    const juce::TemporaryFile text (".mp3");
    ASSERT_TRUE (text.getFile().replaceWithText ("+49 30 1234567\n"));
    // The long check is started first and the short one second, so the older answer may well come
    // last. It must not replace the description of the newer file.
    panel.setFileName (mp3.getFile().getFullPathName());
    panel.setFileName (text.getFile().getFullPathName());
    ASSERT_TRUE (waitForFileCheck (panel));
    EXPECT_EQ (panel.getFileDescription(), "not an MP3 file (no ID3 tag, no MPEG audio frame at its start)");

    // A panel closed while its check runs goes at once; the check's answer finds nobody.
    auto closing = std::make_unique<ui::GongComponent>();
    closing->setFileName (mp3.getFile().getFullPathName());
    EXPECT_TRUE (closing->isCheckingFile());
    // The panel is destroyed with its check outstanding. Pumping the messages afterwards gives a
    // late answer the chance to arrive; the test passes if nothing touches the deleted panel.
    closing.reset();
    pumpMessages();
}

TEST (GongPanel, TheOverwriteQuestionComesOnlyOnceTheNotAnMp3QuestionHasGone)
{
    ui::MainContentComponent content (noPorts());
    MainContentComponentProbe probe { content };
    GongComponentProbe gong { probe.gong() };

    const juce::TemporaryFile wav (".wav");
    // Text in a .wav file, with no MP3 data, is enough to bring up the "Not an MP3 File" question
    // before the overwrite question.
    ASSERT_TRUE (wav.getFile().replaceWithText ("RIFF....WAVEfmt "));

    // The content needs a real window on the desktop here, because the position of the box is
    // compared with it in screen coordinates.
    juce::DocumentWindow window ("Orvek VX40 Configurator 0.8.0", juce::Colours::lightgrey, 0);
    window.setUsingNativeTitleBar (true);
    // Non-owned, since content is a local object; the window must not delete it.
    window.setContentNonOwned (&content, true);
    window.setVisible (true);

    gong.path().setText (wav.getFile().getFullPathName());
    gong.write().triggerClick();
    ASSERT_TRUE (waitForFileCheck (probe.gong()));
    auto* notMp3 = showingAlert();
    ASSERT_NE (notMp3, nullptr);
    ASSERT_EQ (notMp3->getName(), "Not an MP3 File");

    /** Notes which boxes stand on the screen when the first one is deleted. */
    struct DeletionWatch : juce::ComponentListener
    {
        void componentBeingDeleted (juce::Component&) override
        {
            deleted = true;

            // Alert boxes are desktop components, so going through the desktop finds those on
            // screen at the very moment the first one is deleted.
            for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                if (auto* box = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                    if (box->getName() == "Confirm Overwrite")
                        secondWasThere = true;
        }

        bool deleted = false, secondWasThere = false;
    } watch;

    // The listener has to be attached before the answer is given, because the box is deleted while
    // the messages run.
    notMp3->addComponentListener (&watch);
    notMp3->triggerButtonClick ("Yes");
    pumpMessages();

    // notMp3 must not be used from here on, as its box is gone; the new question is looked up
    // afresh.
    auto* confirm = showingAlert();
    ASSERT_NE (confirm, nullptr);
    EXPECT_EQ (confirm->getName(), "Confirm Overwrite");
    // Without this, a first box that was never deleted would leave secondWasThere false and the
    // next check would pass for the wrong reason.
    ASSERT_TRUE (watch.deleted);
    EXPECT_FALSE (watch.secondWasThere) << "both boxes stood on the screen at once";

    // Both stand in the middle of the window.
    EXPECT_EQ (confirm->getScreenBounds().getCentre(), content.getScreenBounds().getCentre());

    ASSERT_TRUE (answerAlert ("No"));
    window.clearContentComponent();
}

TEST (Window, EveryControlHasANameForScreenReaders)
{
    // Screen readers reach only components on the desktop. (JUCE names a combo
    // box by the text it shows: with a port listed.)
    juce::ApplicationCommandManager commands;
    app::MainWindow window ("Orvek VX40 Configurator 0.8.0", commands, [] {},
                                        listing (namedPorts ({ { L"VX40 AT PORT (ttyUSB0)", L"/dev/ttyUSB0" } })));
    auto& content = *dynamic_cast<ui::MainContentComponent*> (window.getContentComponent());
    // Shows the file-name field and the second gong panel, so that their controls are checked for
    // names as well.
    content.keyPressed (juce::KeyPress ('N', ctrl | shift, 0));
    content.keyPressed (juce::KeyPress ('G', ctrl | shift, 0));

    juce::StringArray titles;
    // Unlike visibleControls, this walk also goes into the controls themselves. An ASSERT in the
    // lambda ends only the current call, so the walk goes on elsewhere after a failure.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& component)
    {
        for (auto* child : component.getChildren())
        {
            auto* handler = child->getAccessibilityHandler();
            // Buttons, text fields and combo boxes are the ones that need a name here; plain
            // labels are passed over.
            const auto focusable = dynamic_cast<juce::Button*> (child) != nullptr
                                || dynamic_cast<juce::TextEditor*> (child) != nullptr
                                || dynamic_cast<juce::ComboBox*> (child) != nullptr;

            if (focusable && child->isVisible())
            {
                ASSERT_NE (handler, nullptr) << child->getName();
                const auto title = handler->getTitle();
                EXPECT_TRUE (title.isNotEmpty()) << "a control without a name: " << typeid (*child).name() << " \"" << child->getName()
                                                 << "\" in " << typeid (component).name();
                titles.add (title);
            }

            visit (*child);
        }
    };
    visit (content);

    // The loop shows that the names are not empty, these lines that the important ones are right.
    // They also prove that the walk reached both gong panels and the optional file-name field.
    EXPECT_TRUE (titles.contains ("Refresh ports"));
    EXPECT_TRUE (titles.contains ("Gong audio file"));
    EXPECT_TRUE (titles.contains ("GongR audio file"));
    EXPECT_TRUE (titles.contains ("Device file name"));
    EXPECT_TRUE (titles.contains ("Phone numbers"));
}

} // namespace vx40::test
