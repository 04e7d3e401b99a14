#pragma once

#include <jobs/JobLog.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vx40::ui
{

/**
    The last jobs of the job log as a table, newest first: when each ended, on
    which port, which job and device file, the serial number of the unit (a
    job on the unit as a whole knows it), and what it came to (its status
    line). A row's tooltip adds what does not fit: the whole status, the unit
    as it said who it is, the local file, the bytes moved and the time taken. Below the table, where the log
    is kept.

    It shows the records it was given; the window opens a fresh one each time
    (Ctrl+H).
*/
class JobHistoryView : public juce::Component,
                       private juce::TableListBoxModel
{
public:
    enum Column
    {
        timeColumn = 1,
        portColumn,
        jobColumn,
        fileColumn,
        unitColumn,     // the unit's serial number, where the job knew it
        outcomeColumn
    };

    /** `records` oldest first, as JobLog::last() gives them; `logPath` is the log they came from. */
    JobHistoryView (std::vector<jobs::JobRecord> records, const juce::String& logPath);

    /** What the table shows in a cell; row 0 is the newest job. */
    juce::String cellText (int row, int column) const;

    /** What a row's tooltip tells. */
    juce::String rowDetails (int row) const;

    /** The line below the table. */
    juce::String footerText() const   { return footer.getText(); }

    int getNumRows() override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int column, int width, int height, bool selected) override;
    juce::String getCellTooltip (int row, int column) override;

    std::vector<jobs::JobRecord> newestFirst;

    juce::TableListBox table { "Job history", this };
    juce::Label footer;
    juce::TooltipWindow tooltips { this, 500 };   // the window's own shows tips only on its own window

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JobHistoryView)
};

} // namespace vx40::ui
