#include "UnitApplyDialog.h"

#include "Colours.h"
#include "FileDialogs.h"
#include "Questions.h"
#include "UnitApplyTexts.h"
#include "UnitApplyWindow.h"

#include <jobs/FitOutReport.h>
#include <serial/PortChoice.h>
#include <serial/PortUrl.h>

namespace vx40::ui
{

namespace
{
    constexpr int dialogWidth = 620;
    constexpr int margin = 12;
    constexpr int buttonHeight = 26;
    constexpr int visibleRows = 6;   // more scroll

    jobs::Target targetOf (const serial::PortInfo& port)
    {
        jobs::Target target;
        target.portName = port.portName;
        target.displayName = port.displayName.empty() ? port.portName : port.displayName;
        target.identity = port.identity();
        target.label = shortPortName (port.portName).toStdString();
        return target;
    }

    /** Only an "AT PORT" on this machine is ticked: a network port may be
        anyone's unit, and the other local ports are not the VX40's. */
    bool tickedAtFirst (const serial::PortInfo& port)
    {
        return ! serial::isNetworkPort (port) && serial::isAtPort (port.displayName);
    }
}

UnitApplyDialog::Work UnitApplyDialog::applyUnitWork (jobs::CheckedBundle bundle)
{
    // One bundle for every unit's thread, read only.
    auto shared = std::make_shared<const jobs::CheckedBundle> (std::move (bundle));

    return [shared] (const jobs::Target& target, const jobs::ApplyOptions& options, const jobs::JobMonitor& monitor)
    {
        return jobs::applyUnit (target.portName, *shared, options, monitor);
    };
}

UnitApplyDialog::UnitApplyDialog (Setup setupToUse)
    : setup (std::move (setupToUse))
{
    bundleLabel.setText (bundleSummary (setup.bundle, setup.bundleName), juce::dontSendNotification);
    bundleLabel.setJustificationType (juce::Justification::topLeft);
    bundleLabel.setColour (juce::Label::textColourId, juce::Colours::lightgrey);

    readBackTick.setToggleState (jobs::ApplyOptions().readBack, juce::dontSendNotification);
    readBackTick.setTooltip ("Reads each file back and compares it: twice the time");

    std::vector<jobs::Target> targets;
    for (const auto& port : setup.ports)
        targets.push_back (targetOf (port));

    // The summary names failed units by their port's short name; where two
    // share one (links of one name in two folders) the list's name tells them apart.
    // (All counted before any is renamed: the last of a group is no longer
    // alone once the others have their new names.)
    std::vector<bool> shared;
    for (const auto& target : targets)
        shared.push_back (std::count_if (targets.begin(), targets.end(), [&] (const auto& t) { return t.label == target.label; }) > 1);

    for (std::size_t i = 0; i < targets.size(); ++i)
        if (shared[i])
            targets[i].label = juce::String (targets[i].displayName.c_str()).toStdString();

    for (std::size_t i = 0; i < targets.size(); ++i)
    {
        auto row = std::make_unique<UnitApplyRow> (targets[i], tickedAtFirst (setup.ports[i]));
        row->onTickChanged = [this] { updateStartButton(); };
        rowsHolder.addAndMakeVisible (*row);
        rows.push_back (std::move (row));
    }

    rowsView.setViewedComponent (&rowsHolder, false);
    rowsView.setScrollBarsShown (true, false);

    summary.setJustificationType (juce::Justification::centredLeft);
    summary.setFont (juce::Font (15.0f, juce::Font::bold));

    startButton.onClick = [this] { askToStart(); };
    cancelButton.onClick = [this] { requestClose(); };
    reportButton.onClick = [this] { writeReport(); };
    reportButton.setTooltip ("Writes which unit holds this bundle, from the job log, as an HTML page or a CSV file");
    addChildComponent (reportButton);   // shown once a run has ended

    for (auto* child : std::initializer_list<juce::Component*> { &bundleLabel, &readBackTick, &rowsView, &summary,
                                                                 &startButton, &cancelButton })
        addAndMakeVisible (child);

    updateStartButton();

    const auto bundleLines = bundleLabel.getText().upToLastOccurrenceOf ("\n", false, false).length() > 0
                               ? juce::StringArray::fromLines (bundleLabel.getText()).size() : 1;
    setSize (dialogWidth, margin + bundleLines * 18 + 8 + 24 + 8
                              + juce::jlimit (1, visibleRows, (int) rows.size()) * UnitApplyRow::height
                              + 8 + 24 + 8 + buttonHeight + margin);
}

UnitApplyDialog::~UnitApplyDialog()
{
    if (question != nullptr)
        question->exitModalState (0);

    // The units stop here, before the rows go (see `run`).
    run.reset();

    if (state == State::running && setup.onRunningChanged != nullptr)
        setup.onRunningChanged (false);
}

juce::Component::SafePointer<juce::DialogWindow> UnitApplyDialog::show (juce::Component& around, Setup setup)
{
    auto* window = new UnitApplyWindow ("Apply Unit", colours::background);
    window->setUsingNativeTitleBar (true);
    window->setResizable (false, false);
    window->setContentOwned (new UnitApplyDialog (std::move (setup)), true);
    window->centreAroundComponent (questionsCentreOn (around), window->getWidth(), window->getHeight());

    // Modal, as the window's other dialogs: the window behind takes no clicks meanwhile.
    window->enterModalState (true, nullptr, true);
    return window;
}

void UnitApplyDialog::resized()
{
    auto area = getLocalBounds().reduced (margin);

    const auto bundleLines = juce::StringArray::fromLines (bundleLabel.getText()).size();
    bundleLabel.setBounds (area.removeFromTop (bundleLines * 18 + 4));
    area.removeFromTop (4);
    readBackTick.setBounds (area.removeFromTop (24));
    area.removeFromTop (8);

    auto buttons = area.removeFromBottom (buttonHeight);
    cancelButton.setBounds (buttons.removeFromRight (90));
    buttons.removeFromRight (8);
    startButton.setBounds (buttons.removeFromRight (90));
    reportButton.setBounds (buttons.removeFromLeft (90));
    area.removeFromBottom (8);
    summary.setBounds (area.removeFromBottom (24));
    area.removeFromBottom (8);

    rowsView.setBounds (area);
    const auto rowWidth = area.getWidth() - (rows.size() > (std::size_t) visibleRows ? rowsView.getScrollBarThickness() : 0);
    rowsHolder.setSize (rowWidth, (int) rows.size() * UnitApplyRow::height);

    auto rowArea = rowsHolder.getLocalBounds();
    for (auto& row : rows)
        row->setBounds (rowArea.removeFromTop (UnitApplyRow::height));
}

void UnitApplyDialog::updateStartButton()
{
    const auto anyTicked = std::any_of (rows.begin(), rows.end(), [] (const auto& row) { return row->isTicked(); });
    startButton.setEnabled (state == State::ready && anyTicked);
}

void UnitApplyDialog::setState (State newState)
{
    const auto wasRunning = isRunning();
    state = newState;

    readBackTick.setEnabled (state == State::ready);
    for (auto& row : rows)
        row->setTickable (state == State::ready);

    cancelButton.setButtonText (state == State::done ? "Close" : "Cancel");
    reportButton.setVisible (state == State::done && ! setup.bundlePath.empty());
    updateStartButton();

    if (wasRunning != isRunning() && setup.onRunningChanged != nullptr)
        setup.onRunningChanged (isRunning());
}

void UnitApplyDialog::askToStart()
{
    std::size_t ticked = 0;
    for (const auto& row : rows)
        ticked += row->isTicked() ? 1u : 0u;

    if (state != State::ready || ticked == 0 || question != nullptr)
        return;

    Question q;
    q.title = "Apply unit";
    q.message = applyQuestionText (setup.bundle.files.size(), ticked, setup.bundleName);
    q.icon = juce::MessageBoxIconType::WarningIcon;

    juce::Component::SafePointer<UnitApplyDialog> self (this);
    question = ask (*this, q, [self] (int answer)
    {
        if (self != nullptr && answer == 1)
            self->startRun();
    });
}

void UnitApplyDialog::startRun()
{
    if (state != State::ready)
        return;

    std::vector<jobs::Target> targets;
    units.clear();

    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        rows[i]->prepareForRun();

        if (rows[i]->isTicked())
        {
            targets.push_back (rows[i]->target());
            units.push_back ({ i });
        }
    }

    jobs::ApplyOptions options;
    options.readBack = readBackTick.getToggleState();

    // The options are read once, here: the tick is greyed out meanwhile.
    auto work = [work = setup.work, options] (const jobs::Target& target, const jobs::JobMonitor& monitor)
    {
        return work (target, options, monitor);
    };

    UnitApplyRun::Callbacks callbacks;
    callbacks.file = [this] (std::size_t unit, const std::string& file) { unitFile (unit, file); };
    callbacks.phase = [this] (std::size_t unit, jobs::Phase phase) { unitPhase (unit, phase); };
    callbacks.progress = [this] (std::size_t unit, uint64_t done, uint64_t expected) { unitProgress (unit, done, expected); };
    callbacks.ended = [this] (std::size_t unit, const jobs::UnitResult& result) { unitEnded (unit, result); };
    callbacks.allEnded = [this] { allEnded(); };

    summary.setText ({}, juce::dontSendNotification);
    setState (State::running);

    run = std::make_unique<UnitApplyRun> (*this, std::move (targets), std::move (work), setup.record, std::move (callbacks));
    run->start();
}

void UnitApplyDialog::requestClose()
{
    if (isRunning())
    {
        askToStop();
        return;
    }

    close();
}

void UnitApplyDialog::askToStop()
{
    if (question != nullptr || run == nullptr || run->stopRequested())
        return;

    Question q;
    q.title = "Stop Writing";
    q.message = "Stop applying " + setup.bundleName + " now?\n\n"
                "The file each unit is writing stays incomplete until it is written again whole.";
    q.icon = juce::MessageBoxIconType::WarningIcon;
    q.yes = "Stop writing";
    q.no = "Keep writing";

    juce::Component::SafePointer<UnitApplyDialog> self (this);
    question = ask (*this, q, [self] (int answer)
    {
        if (self == nullptr || answer != 1 || ! self->isRunning() || self->run == nullptr)
            return;

        self->run->stop();
        self->cancelButton.setEnabled (false);   // asked once; the units are closing their files

        for (auto& unit : self->units)
            if (! unit.ended)
                self->rows[unit.row]->showProgress (self->rows[unit.row]->shownProgress(), "Stopping");
    });
}

void UnitApplyDialog::close()
{
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (0);
}

void UnitApplyDialog::unitFile (std::size_t unit, const std::string& deviceFile)
{
    auto& u = units[unit];
    u.checking = false;
    u.file = -1;

    for (std::size_t i = 0; i < setup.bundle.files.size(); ++i)
        if (setup.bundle.files[i].deviceName == deviceFile)
            u.file = (int) i;

    unitProgress (unit, 0, 0);
}

void UnitApplyDialog::unitPhase (std::size_t unit, jobs::Phase phase)
{
    auto& u = units[unit];
    u.checking = phase == jobs::Phase::checking;
    u.stopping = u.stopping || phase == jobs::Phase::stopping;
    unitProgress (unit, 0, 0);
}

void UnitApplyDialog::unitProgress (std::size_t unit, uint64_t done, uint64_t expected)
{
    const auto& u = units[unit];
    if (u.ended)
        return;   // a late report of a unit that has its outcome

    auto& row = *rows[u.row];

    if (u.stopping || (run != nullptr && run->stopRequested()))
    {
        row.showProgress (row.shownProgress(), "Stopping");
        return;
    }

    if (u.file < 0)
    {
        row.showProgress (0.0, "Identifying the unit");
        return;
    }

    // Each file counts once, twice when it is read back: the bar runs over the whole unit.
    const auto halves = readBackTick.getToggleState() ? 2 : 1;
    const auto steps = (double) setup.bundle.files.size() * halves;
    const auto step = u.file * halves + (u.checking ? 1 : 0);
    const auto within = expected > 0 ? (double) done / (double) expected : 0.0;

    const juce::String file (setup.bundle.files[(std::size_t) u.file].deviceName.c_str());
    row.showProgress ((step + within) / steps, (u.checking ? "Checking " : "Writing ") + file);
}

void UnitApplyDialog::unitEnded (std::size_t unit, const jobs::UnitResult& result)
{
    auto& u = units[unit];
    u.ended = true;
    u.succeeded = result.job.succeeded();
    rows[u.row]->showOutcome (unitOutcomeText (result), u.succeeded);
}

void UnitApplyDialog::allEnded()
{
    std::vector<std::string> labels;
    std::vector<bool> succeeded;

    for (const auto& u : units)
    {
        labels.push_back (rows[u.row]->target().label);
        succeeded.push_back (u.succeeded);
    }

    runSummary = applySummary (labels, succeeded);
    summary.setText (runSummary, juce::dontSendNotification);
    cancelButton.setEnabled (true);

    // The question about stopping has nothing left to stop.
    if (question != nullptr)
        question->exitModalState (0);

    setState (State::done);
}

void UnitApplyDialog::writeReport()
{
    const auto bundle = juce::File (juce::String::fromUTF8 (setup.bundlePath.c_str()));
    auto chosen = setup.chooseReportFile != nullptr
                    ? setup.chooseReportFile()
                    : chooseFileOfPattern ("Save fit-out report...", Mp3Dialog::save, "*.html;*.csv",
                                           bundle.getFileNameWithoutExtension() + "-report.html", bundle.getParentDirectory());

    if (chosen == juce::File())
        return;

    // A name without either ending gets the page: the form a person opens.
    if (! jobs::reportFormOf (chosen.getFullPathName().toStdString()).has_value())
        chosen = chosen.withFileExtension ("html");

    const auto written = jobs::writeFitOutReport (chosen.getFullPathName().toStdString(), jobs::bundleFilter (setup.bundlePath),
                                                  "all jobs in the log");
    const auto said = written.problem.empty() ? "Report written: " + chosen.getFileName()
                                              : "ERROR: " + juce::String::fromUTF8 (written.problem.c_str());

    // The run's own line stays in front; a report written again replaces the last one's words.
    summary.setText (runSummary + ". " + said, juce::dontSendNotification);
    summary.setTooltip (written.problem.empty() ? chosen.getFullPathName() + ": " + juce::String::fromUTF8 (written.report.summary.c_str())
                                                : said);
}

} // namespace vx40::ui
