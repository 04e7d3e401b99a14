#include "UnitApplyDialog.h"

#include "Colours.h"
#include "FileDialogs.h"
#include "Questions.h"
#include "ShownText.h"
#include "UnitApplyTexts.h"
#include "UnitApplyWindow.h"

#include <jobs/UnitCheck.h>
#include <jobs/FitOutReport.h>
#include <serial/PortChoice.h>
#include <serial/PortUrl.h>

#include <algorithm>
#include <utility>

namespace vx40::ui
{

namespace
{
    constexpr int dialogWidth = 640;
    constexpr int margin = 12;
    constexpr int buttonHeight = 26;
    constexpr int tickHeight = 24;
    constexpr int visibleRows = 6;   // more scroll
    constexpr int summaryLines = 2;

    const juce::Colour rowsFrameColour { 0xFF51606B };

    jobs::Target targetOf (const serial::PortInfo& port)
    {
        jobs::Target target;
        target.portName = port.portName;
        target.displayName = port.displayName.empty() ? port.portName : port.displayName;
        target.identity = port.identity();
        // What the dialog calls the unit is what its row shows.
        target.label = juce::String (target.displayName.c_str()).toStdString();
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

UnitApplyDialog::CheckWork UnitApplyDialog::checkUnitWork (jobs::CheckedBundle bundle)
{
    auto shared = std::make_shared<const jobs::CheckedBundle> (std::move (bundle));

    return [shared] (const jobs::Target& target, const jobs::JobMonitor& monitor)
    {
        return jobs::checkUnit (target.portName, *shared, monitor);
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

    onlyChangedTick.setToggleState (jobs::ApplyOptions().onlyChanged, juce::dontSendNotification);
    onlyChangedTick.setTooltip ("Reads each file first and leaves the ones a unit holds already");
    checkButton.setTooltip ("Reads every file of the bundle from each ticked unit and compares it; writes nothing");

    anotherModelTick.setButtonText (anotherModelTickText);
    anotherModelTick.setToggleState (jobs::ApplyOptions().anyModel, juce::dontSendNotification);
    anotherModelTick.setTooltip ("Also writes to a unit whose model is not the bundle's reference unit's, or that does not say its model");

    for (const auto& port : setup.ports)
    {
        const auto remembered = setup.rememberedTicks.find (port.identity());
        addRow (port, remembered != setup.rememberedTicks.end() ? remembered->second : tickedAtFirst (port));
    }

    rowsView.setViewedComponent (&rowsHolder, false);
    rowsView.setScrollBarsShown (true, false);
    rowsView.setSingleStepSizes (UnitApplyRow::height, UnitApplyRow::height);

    summary.setFont (juce::Font (15.0f, juce::Font::bold));
    summary.setTextColour (juce::Colours::white);

    retryButton.setTooltip ("Writes the bundle again to the units that failed, and to no other");
    retryButton.onClick = [this] { askToRetry(); };
    startButton.onClick = [this] { askToStart(); };
    checkButton.onClick = [this] { startCheck(); };
    cancelButton.onClick = [this] { requestClose(); };
    reportButton.onClick = [this] { writeReport(); };
    reportButton.setTooltip ("Writes which unit holds this bundle, from the job log, as an HTML page or a CSV file");
    addChildComponent (reportButton);   // shown once a run has ended

    for (auto* child : std::initializer_list<juce::Component*> { &bundleLabel, &readBackTick, &onlyChangedTick, &anotherModelTick,
                                                                 &rowsView, &summary, &retryButton, &startButton, &cancelButton })
        addAndMakeVisible (child);

    if (setup.checkWork != nullptr)
        addAndMakeVisible (checkButton);

    updateButtons();

    const auto bundleLines = juce::StringArray::fromLines (bundleLabel.getText()).size();
    setSize (dialogWidth, margin + bundleLines * 18 + 8 + 2 * tickHeight + 8
                              + juce::jlimit (1, visibleRows, (int) rows.size()) * UnitApplyRow::height + 2
                              + 8 + summary.heightForLines (summaryLines) + 8 + buttonHeight + margin);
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

UnitApplyRow& UnitApplyDialog::addRow (const serial::PortInfo& port, bool ticked)
{
    auto row = std::make_unique<UnitApplyRow> (targetOf (port), ticked);
    auto* added = row.get();

    row->onTickChanged = [this, added]
    {
        if (setup.onTickChosen != nullptr)
            setup.onTickChosen (added->target().identity, added->isTicked());

        updateButtons();
    };

    row->setTickable (state == State::ready);
    rowsHolder.addAndMakeVisible (*row);
    rows.push_back (std::move (row));
    return *added;
}

void UnitApplyDialog::portsListed (const std::vector<serial::PortInfo>& ports)
{
    std::vector<bool> listed (ports.size(), false);
    bool askedRowWent = false;

    for (std::size_t r = 0; r < rows.size(); ++r)
    {
        auto& row = *rows[r];
        const auto found = std::find_if (ports.begin(), ports.end(),
                                         [&] (const auto& port) { return port.identity() == row.target().identity; });

        if (found == ports.end())
        {
            askedRowWent = askedRowWent || (! row.isUnplugged()
                                            && std::find (askedRows.begin(), askedRows.end(), r) != askedRows.end());
            row.setUnplugged (true);
            continue;
        }

        listed[(std::size_t) (found - ports.begin())] = true;

        // Back, perhaps under another name (ttyUSB0 as ttyUSB1); it stays unticked.
        if (row.isUnplugged() || row.target().portName != found->portName || row.target().displayName != found->displayName)
            row.replugged (targetOf (*found));
    }

    for (std::size_t i = 0; i < ports.size(); ++i)
        if (! listed[i])
            addRow (ports[i], false);

    // A question that names a unit no longer there is no longer the question.
    if (askedRowWent && question != nullptr)
        question->exitModalState (0);

    resized();
    updateButtons();
}

void UnitApplyDialog::paint (juce::Graphics& g)
{
    // The rows' frame: the list is one box of its own under the ticks.
    g.setColour (rowsFrameColour);
    g.drawRect (rowsView.getBounds().expanded (1), 1);
}

void UnitApplyDialog::resized()
{
    auto area = getLocalBounds().reduced (margin);

    const auto bundleLines = juce::StringArray::fromLines (bundleLabel.getText()).size();
    bundleLabel.setBounds (area.removeFromTop (bundleLines * 18 + 4));
    area.removeFromTop (4);
    auto ticks = area.removeFromTop (tickHeight);
    readBackTick.setBounds (ticks.removeFromLeft (ticks.getWidth() / 2));
    onlyChangedTick.setBounds (ticks);
    anotherModelTick.setBounds (area.removeFromTop (tickHeight));
    area.removeFromTop (8);

    auto buttons = area.removeFromBottom (buttonHeight);
    cancelButton.setBounds (buttons.removeFromRight (90));
    buttons.removeFromRight (8);
    startButton.setBounds (buttons.removeFromRight (90));
    buttons.removeFromRight (8);
    checkButton.setBounds (buttons.removeFromRight (90));
    buttons.removeFromRight (8);
    retryButton.setBounds (buttons.removeFromRight (110));
    reportButton.setBounds (buttons.removeFromLeft (90));
    area.removeFromBottom (8);
    summary.setBounds (area.removeFromBottom (summary.heightForLines (summaryLines)));
    area.removeFromBottom (8);

    // Inside its frame, a pixel in from every side.
    rowsView.setBounds (area.reduced (1));
    const auto rowWidth = rowsView.getWidth() - (rows.size() > (std::size_t) visibleRows ? rowsView.getScrollBarThickness() : 0);
    rowsHolder.setSize (rowWidth, (int) rows.size() * UnitApplyRow::height);

    auto rowArea = rowsHolder.getLocalBounds().withTrimmedLeft (4);
    for (auto& row : rows)
        row->setBounds (rowArea.removeFromTop (UnitApplyRow::height));

    repaint();
}

std::vector<std::size_t> UnitApplyDialog::tickedRows() const
{
    std::vector<std::size_t> ticked;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->isTicked() && ! rows[i]->isUnplugged())
            ticked.push_back (i);
    return ticked;
}

std::vector<std::size_t> UnitApplyDialog::failedRows() const
{
    std::vector<std::size_t> failed;
    for (const auto& unit : units)
        if (unit.ended && ! unit.succeeded && ! rows[unit.row]->isUnplugged())
            failed.push_back (unit.row);
    return failed;
}

void UnitApplyDialog::updateButtons()
{
    startButton.setEnabled (state == State::ready && ! tickedRows().empty());
    checkButton.setEnabled (state == State::ready && ! tickedRows().empty());

    // Retry is there once a run has ended with failures, and lasts while a unit that failed is still plugged in.
    retryButton.setVisible (state == State::done && std::any_of (units.begin(), units.end(),
                                                                 [] (const auto& u) { return u.ended && ! u.succeeded; }));
    retryButton.setEnabled (state == State::done && ! failedRows().empty());
}

void UnitApplyDialog::setState (State newState)
{
    const auto wasRunning = isRunning();
    state = newState;

    // The options hold for the whole run; before a retry they may change
    // (a unit of another model, to be applied after all).
    readBackTick.setEnabled (state != State::running);
    anotherModelTick.setEnabled (state != State::running);
    onlyChangedTick.setEnabled (state != State::running);

    for (auto& row : rows)
        row->setTickable (state == State::ready);

    cancelButton.setButtonText (state == State::done ? "Close" : "Cancel");
    // A report once a run (or a check) has ended: the job log then holds it.
    reportButton.setVisible (state != State::running && runSummary.isNotEmpty() && ! setup.bundlePath.empty());
    updateButtons();

    if (wasRunning != isRunning() && setup.onRunningChanged != nullptr)
        setup.onRunningChanged (isRunning());
}

void UnitApplyDialog::askToStart()
{
    if (state != State::ready)
        return;

    const auto ticked = tickedRows();
    askToRun (setup.listWithoutNumber      ? emptyListQuestionText (ticked.size())
              : onlyChangedTick.getToggleState() ? onlyChangedQuestionText (ticked.size(), setup.bundleName)
                                                 : applyQuestionText (setup.bundle.files.size(), ticked.size(), setup.bundleName),
              ticked, false);
}

void UnitApplyDialog::askToRetry()
{
    if (state != State::done)
        return;

    const auto failed = failedRows();
    askToRun (setup.listWithoutNumber ? emptyListQuestionText (failed.size())
                                      : retryQuestionText (setup.bundle.files.size(), failed.size(), setup.bundleName),
              failed, true);
}

void UnitApplyDialog::askToRun (const juce::String& message, const std::vector<std::size_t>& rowsToRun, bool retry)
{
    if (rowsToRun.empty() || question != nullptr)
        return;

    Question q;
    q.title = setup.listWithoutNumber ? "Confirm Overwrite" : retry ? "Retry failed units" : "Apply unit";
    q.message = message;
    q.icon = juce::MessageBoxIconType::WarningIcon;

    // As the window's own empty list: Return must not wipe every number.
    q.returnAnswersNo = setup.listWithoutNumber;

    // Every unit it will write, by the name its row shows: no unit out of sight is written.
    for (auto row : rowsToRun)
        q.listed.add (rows[row]->shownName());

    askedRows = rowsToRun;

    juce::Component::SafePointer<UnitApplyDialog> self (this);
    question = ask (*this, q, [self, rowsToRun, retry] (int answer)
    {
        if (self == nullptr)
            return;

        self->askedRows.clear();

        if (answer == 1)
            self->startRun (rowsToRun, retry);
    });
}

std::vector<jobs::Target> UnitApplyDialog::prepareUnits (const std::vector<std::size_t>& rowsToRun, bool retry)
{
    std::vector<jobs::Target> targets;
    runUnits.clear();

    if (! retry)
    {
        units.clear();

        for (auto& row : rows)
            row->prepareForRun();
    }

    for (auto r : rowsToRun)
    {
        // A port that went while the question showed is not written.
        if (rows[r]->isUnplugged())
            continue;

        targets.push_back (rows[r]->target());

        auto found = std::find_if (units.begin(), units.end(), [r] (const auto& u) { return u.row == r; });

        if (found == units.end())
        {
            units.push_back ({ r });
            found = units.end() - 1;
        }
        else
        {
            // Ticked as one of this run's units (the ticks remembered stay the operator's).
            *found = { r };
            rows[r]->setTicked (true);
            rows[r]->prepareForRetry();
        }

        runUnits.push_back ((std::size_t) (found - units.begin()));
    }

    return targets;
}

void UnitApplyDialog::startRun (const std::vector<std::size_t>& rowsToRun, bool retry)
{
    if (state != (retry ? State::done : State::ready))
        return;

    auto targets = prepareUnits (rowsToRun, retry);

    if (targets.empty())
        return;

    jobs::ApplyOptions options;
    options.readBack = readBackTick.getToggleState();
    options.onlyChanged = onlyChangedTick.getToggleState();
    options.anyModel = anotherModelTick.getToggleState();

    // The options are read once, here: the ticks are greyed out meanwhile. A
    // unit left for its model says how to apply it anyway in this dialog's terms.
    checkRun = false;
    launch (std::move (targets),
            [work = setup.work, options] (const jobs::Target& target, const jobs::JobMonitor& monitor)
            {
                auto result = work (target, options, monitor);
                jobs::addModelHint (result, anotherModelHint());
                return result;
            },
            setup.record);
}

void UnitApplyDialog::startCheck()
{
    if (state != State::ready || setup.checkWork == nullptr)
        return;

    auto targets = prepareUnits (tickedRows(), false);

    if (targets.empty())
        return;

    // Nothing is written: no question first.
    checkRun = true;
    launch (std::move (targets), setup.checkWork, setup.checkRecord);
}

void UnitApplyDialog::launch (std::vector<jobs::Target> targets, UnitApplyRun::Work work, UnitApplyRun::Record record)
{
    UnitApplyRun::Callbacks callbacks;
    callbacks.file = [this] (std::size_t unit, const std::string& file) { unitFile (unit, file); };
    callbacks.phase = [this] (std::size_t unit, jobs::Phase phase) { unitPhase (unit, phase); };
    callbacks.progress = [this] (std::size_t unit, uint64_t done, uint64_t expected) { unitProgress (unit, done, expected); };
    callbacks.identified = [this] (std::size_t unit, const protocol::UnitIdentity& identity) { unitIdentified (unit, identity); };
    callbacks.ended = [this] (std::size_t unit, const jobs::UnitResult& result) { unitEnded (unit, result); };
    callbacks.allEnded = [this] { allEnded(); };

    summary.setText ({});
    cancelButton.setEnabled (true);
    setState (State::running);

    // The run before (a retry's) has ended whole: nothing of it is still on its way.
    run = std::make_unique<UnitApplyRun> (*this, std::move (targets), std::move (work), std::move (record), std::move (callbacks));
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

        for (auto index : self->runUnits)
        {
            const auto& unit = self->units[index];
            if (! unit.ended)
                self->rows[unit.row]->showProgress (self->rows[unit.row]->shownProgress(), "Stopping");
        }
    });
}

void UnitApplyDialog::close()
{
    if (setup.onClosed != nullptr)
        std::exchange (setup.onClosed, nullptr) (summaryText());

    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (0);
}

void UnitApplyDialog::unitFile (std::size_t unit, const std::string& deviceFile)
{
    auto& u = unitOfRun (unit);
    u.checking = false;
    u.file = -1;
    u.stage = 0;

    for (std::size_t i = 0; i < setup.bundle.files.size(); ++i)
        if (setup.bundle.files[i].deviceName == deviceFile)
            u.file = (int) i;

    unitProgress (unit, 0, 0);
}

void UnitApplyDialog::unitPhase (std::size_t unit, jobs::Phase phase)
{
    auto& u = unitOfRun (unit);
    u.checking = phase == jobs::Phase::checking;
    u.stopping = u.stopping || phase == jobs::Phase::stopping;
    u.stage += phase == jobs::Phase::stopping ? 0 : 1;
    unitProgress (unit, 0, 0);
}

void UnitApplyDialog::unitIdentified (std::size_t unit, const protocol::UnitIdentity& identity)
{
    rows[unitOfRun (unit).row]->showIdentity (identity);
}

void UnitApplyDialog::unitProgress (std::size_t unit, uint64_t done, uint64_t expected)
{
    const auto& u = unitOfRun (unit);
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

    // Each file counts once for each time its bytes cross the line (read to
    // compare, written, read back): the bar runs over the whole unit. A
    // check reads each file once.
    const auto comparesFirst = ! checkRun && onlyChangedTick.getToggleState();
    const auto perFile = checkRun ? 1 : (comparesFirst ? 1 : 0) + (readBackTick.getToggleState() ? 2 : 1);
    const auto steps = (double) setup.bundle.files.size() * perFile;
    const auto stage = checkRun ? 0 : comparesFirst ? u.stage : (u.checking ? 1 : 0);
    const auto step = u.file * perFile + juce::jlimit (0, perFile - 1, stage);
    const auto within = expected > 0 ? (double) done / (double) expected : 0.0;

    const juce::String file (setup.bundle.files[(std::size_t) u.file].deviceName.c_str());
    row.showProgress ((step + within) / steps, (u.checking ? "Checking " : "Writing ") + file);
}

void UnitApplyDialog::unitEnded (std::size_t unit, const jobs::UnitResult& result)
{
    auto& u = unitOfRun (unit);
    u.ended = true;
    u.succeeded = result.job.succeeded();

    // A unit that failed before it said who it is (a port that would not open) keeps what it said before.
    if (result.identity.serialNumber.has_value() || result.identity.firmware.has_value())
        rows[u.row]->showIdentity (result.identity);

    u.differs = checkRun && jobs::anyFileDiffers (result);
    rows[u.row]->showOutcome (unitOutcomeText (result), u.succeeded, u.differs ? "Differs" : juce::String());
}

void UnitApplyDialog::allEnded()
{
    // Over every unit of the run, those a retry wrote again with their new outcome.
    std::vector<std::string> names;
    std::vector<bool> succeeded;

    for (const auto& u : units)
    {
        names.push_back (rows[u.row]->shownName().toStdString());
        succeeded.push_back (u.succeeded);
    }

    cancelButton.setEnabled (true);

    // The question about stopping has nothing left to stop.
    if (question != nullptr)
        question->exitModalState (0);

    if (! checkRun)
    {
        runSummary = applySummary (names, succeeded);
        summary.setText (runSummary);
        setState (State::done);
        return;
    }

    // After a check the units that differ are ticked, to write only what
    // differs on them with Start: the rest hold the bundle, or could not be read.
    std::vector<bool> differs;
    for (const auto& u : units)
        differs.push_back (u.differs);

    runSummary = checkSummary (names, succeeded, differs);
    summary.setText (runSummary);

    for (auto& row : rows)
        row->setTicked (false);

    for (const auto& u : units)
        rows[u.row]->setTicked (u.differs);

    onlyChangedTick.setToggleState (true, juce::dontSendNotification);
    setState (State::ready);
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

    const auto written = jobs::writeFitOutReport (jobs::LocalPath { chosen.getFullPathName().toStdString() },
                                                  jobs::bundleFilter (setup.bundlePath), "all jobs in the log");
    jobs::StatusDetails details;
    details.problem = written.file.problem();

    // The summary names the report by its file's name alone: its path is in the tooltip.
    const auto said = written.file.succeeded()
                        ? "Report written: " + chosen.getFileName()
                        : shownText (jobs::statusText (jobs::JobStep::saveReport, jobs::Cause::destinationUnwritable, details));

    // The run's own line stays in front; a report written again replaces the last one's words.
    summary.setText (runSummary + ". " + said);
    summary.setTooltip (written.file.succeeded() ? chosen.getFullPathName() + ": " + shownText (written.report.summary)
                                                : said);
}

} // namespace vx40::ui
