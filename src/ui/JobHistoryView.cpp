/*
 * Shows the recorded jobs as a read-only table with a footer that names the log. The constructor
 * takes the records by value and turns them round once, so a row number is also the index into the
 * list, and the table asks back by row and column for texts, tooltips and painting. Cells hold one
 * line each, while the tooltip gives the row's status uncut, with the local file, bytes and
 * duration.
 */
#include "JobHistoryView.h"

#include "Colours.h"

#include <algorithm>

namespace vx40::ui
{

namespace
{
    constexpr int rowHeight = 22;
    constexpr int footerHeight = 24;

    const juce::Colour failedText { 0xFFB00020 };   // a failure's outcome, dark red on the white rows

    juce::String fromUtf8 (const std::string& text)
    {
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }


    /** A line break in a status or path would hide the rest of a one-line cell. */
    juce::String oneLine (const std::string& text)
    {
        // Characters are swapped by position, so both strings need the same length: "a\r\nb"
        // becomes "a", two spaces, "b".
        return fromUtf8 (text).replaceCharacters ("\r\n\t", "   ");
    }
}

JobHistoryView::JobHistoryView (std::vector<jobs::JobRecord> records, const juce::String& logPath)
    : newestFirst (std::move (records))
{
    // Row 0 must be the latest job, and the records come in with the oldest first.
    std::reverse (newestFirst.begin(), newestFirst.end());

    auto& header = table.getHeader();
    const auto fixed = juce::TableHeaderComponent::notSortable;
    header.addColumn ("Ended", timeColumn, 136, 60, -1, fixed);
    header.addColumn ("Port", portColumn, 176, 60, -1, fixed);
    header.addColumn ("Job", jobColumn, 80, 40, -1, fixed);
    header.addColumn ("Device file", fileColumn, 132, 40, -1, fixed);
    header.addColumn ("Outcome", outcomeColumn, 280, 60, -1, fixed);
    // The widths above add up to 804; the header stretches or shrinks the columns from there to
    // fill the table.
    header.setStretchToFitActive (true);

    // Light all through, also below the last row.
    table.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xFFF8F9FA));
    table.setRowHeight (rowHeight);
    table.setTitle ("Job history");
    table.setDescription ("The last jobs, newest first");
    addAndMakeVisible (table);

    footer.setText ((newestFirst.empty() ? "No jobs recorded yet. Log: " : "Newest first. Log: ") + logPath,
                    juce::dontSendNotification);
    footer.setTooltip (logPath);
    footer.setMinimumHorizontalScale (0.7f);
    footer.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (footer);

    // Comes last because it calls resized() at once, which lays out the table and the footer.
    setSize (820, 360);
}

int JobHistoryView::getNumRows()
{
    return static_cast<int> (newestFirst.size());
}

juce::String JobHistoryView::cellText (int row, int column) const
{
    if (row < 0 || row >= static_cast<int> (newestFirst.size()))
        return {};

    const auto& r = newestFirst[static_cast<std::size_t> (row)];

    switch (column)
    {
        case timeColumn:    return fromUtf8 (jobs::shownEndTime (r.time));
        case portColumn:    return oneLine (r.portName);
        case jobColumn:     return oneLine (r.job);
        case fileColumn:    return oneLine (r.deviceFile);
        case outcomeColumn: return oneLine (r.status);
        default:            return {};
    }
}

juce::String JobHistoryView::rowDetails (int row) const
{
    if (row < 0 || row >= static_cast<int> (newestFirst.size()))
        return {};

    const auto& r = newestFirst[static_cast<std::size_t> (row)];

    juce::StringArray lines;
    // Unlike in the cell, line breaks stay: a tooltip has room for them.
    lines.add (fromUtf8 (r.status));

    if (! r.localFile.empty())
        lines.add ("Local file: " + fromUtf8 (r.localFile));

    // One decimal for the duration: 2.34 s shows as "2.3 s".
    lines.add (juce::String (static_cast<juce::int64> (r.bytes)) + " bytes in " + juce::String (r.seconds, 1)
               + " s (" + fromUtf8 (r.outcome) + ")");
    return lines.joinIntoString ("\n");
}

// The column is ignored, so a row gives the same details wherever the mouse is.
juce::String JobHistoryView::getCellTooltip (int row, int)
{
    return rowDetails (row);
}

void JobHistoryView::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    // Selection wins over the stripes; otherwise even rows are white and odd ones light grey.
    g.fillAll (selected ? juce::Colour (0xFFCCE4F7) : row % 2 == 0 ? juce::Colours::white : juce::Colour (0xFFF1F3F5));
}

void JobHistoryView::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    const auto outcome = row < getNumRows() ? newestFirst[static_cast<std::size_t> (row)].outcome : std::string();
    // Only the outcome cell turns red, and for any outcome name other than success or dry run, so
    // a name unknown here counts as failed.
    const auto failed = column == outcomeColumn && row < getNumRows()
                        && outcome != jobs::outcomeName (jobs::Outcome::succeeded) && outcome != jobs::outcomeName (jobs::Outcome::dryRun);

    g.setColour (failed ? failedText : colours::statusText);
    g.setFont (juce::Font (14.0f));
    // Leaves 4 pixels free on each side; text that is too long ends in an ellipsis.
    g.drawText (cellText (row, column), 4, 0, width - 8, height, juce::Justification::centredLeft, true);
}

bool JobHistoryView::keyPressed (const juce::KeyPress& key)
{
    // The key that opened it closes it again, as Escape does.
    const auto mods = key.getModifiers();

    // The key code is raised to upper case so that either case of the letter matches.
    if (mods.isCtrlDown() && ! mods.isShiftDown() && ! mods.isAltDown()
        && juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode()) == 'H')
    {
        if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
            window->exitModalState (0);
        // The key counts as handled even when no dialog window holds the view.
        return true;
    }

    return false;
}

void JobHistoryView::resized()
{
    auto area = getLocalBounds();
    // The footer is cut off first, and the table gets what remains: of 360 pixels, 24 and 336.
    footer.setBounds (area.removeFromBottom (footerHeight));
    table.setBounds (area);
}

} // namespace vx40::ui
