#include "WindowUnitJobs.h"

#include "Questions.h"
#include "WindowBundleSave.h"

#include <jobs/UnitBundle.h>
#include <jobs/UnitCheck.h>
#include <jobs/UnitMake.h>

namespace vx40::ui
{

juce::DialogWindow* WindowUnitJobs::unitApplyDialogWindow() const
{
    return unitApplyWindow.getComponent();
}

void WindowUnitJobs::saveUnit()
{
    if (isTransferRunning())
        return;

    // The dialog first: a cancelled dialog costs nothing on the device.
    const auto destination = collaborators.chooseUnitSaveFile ("Save unit...", "unit.vx40unit", settings.lastSaveFolder());

    if (destination == juce::File())
    {
        statusBar.setText ("Unit not saved");
        return;
    }

    settings.setLastSaveFolder (destination.getParentDirectory());
    settings.setLastBundleFolder (destination.getParentDirectory());

    auto job = newJob (jobs::JobKind::saveUnit, {});
    job.localFile = destination.getFullPathName();
    job.startText = "Reading the unit...";
    job.action = "Reading the unit";
    job.fileAction = "Reading";

    // Read and written on the worker: the bundle file too may be slow to write.
    // The model the unit said, offered when the window's files are saved as a bundle.
    auto said = std::make_shared<std::optional<std::string>>();
    job.whenSucceeded = [this, said, port = portSelector.selectedPortInfo().identity()] (const jobs::JobResult&)
    {
        if (said->has_value())
            identifiedModels[port] = **said;
    };

    job.work = [port = portSelector.selectedPort(), path = destination.getFullPathName().toStdString(), said]
               (const jobs::JobMonitor& monitor)
    {
        auto saved = jobs::saveUnit (port, path, VX40_VERSION, monitor);
        *said = saved.identity.model;
        return saved.job;
    };

    jobRunner.start (std::move (job));
}

void WindowUnitJobs::applyUnit()
{
    if (isTransferRunning() || unitApplyWindow != nullptr)
        return;

    // Where the last bundle was: a site's bundles are kept together.
    const auto startIn = settings.lastBundleFolder() != juce::File() ? settings.lastBundleFolder() : settings.lastSaveFolder();
    const auto bundleFile = collaborators.chooseUnitOpenFile (startIn);

    if (bundleFile == juce::File())
        return;

    settings.setLastBundleFolder (bundleFile.getParentDirectory());

    // The whole bundle is checked before any port is opened: a refused one
    // only says why. A list without a number passes here, for the dialog
    // asks the empty-list question before it writes one.
    auto checked = jobs::checkUnitBundle (jobs::LocalPath { bundleFile.getFullPathName().toStdString() }, false, true);

    if (const auto* refusal = std::get_if<jobs::BundleRefusal> (&checked))
    {
        const auto name = bundleFile.getFileName().toStdString();
        statusBar.setText (juce::String::fromUTF8 (jobs::bundleRefusedText (refusal->text, name).c_str()));

        // The sentence first and the path last: the box breaks a sentence
        // between words and a path only after its separators.
        const auto path = bundleFile.getFullPathName();
        const auto why = juce::String::fromUTF8 (refusal->text.c_str());
        tell (content, "Unit Bundle Refused",
              juce::String::fromUTF8 (jobs::bundleRefusedWords (refusal->text, name).c_str())
                  + (why.contains (path) ? juce::String() : "\n\n" + path),
              juce::MessageBoxIconType::WarningIcon);
        return;
    }

    auto bundle = std::get<jobs::CheckedBundle> (std::move (checked));

    UnitApplyDialog::Setup setup;
    setup.bundleName = bundleFile.getFileName();
    setup.listWithoutNumber = jobs::listHoldsNoNumber (bundle);
    setup.ports = portSelector.listedPorts();
    setup.work = collaborators.unitApplyWork (bundle);
    setup.checkWork = UnitApplyDialog::checkUnitWork (bundle);
    setup.bundle = std::move (bundle);
    setup.bundlePath = bundleFile.getFullPathName().toStdString();
    setup.chooseReportFile = collaborators.chooseReportFile;
    setup.onRunningChanged = [safe = juce::Component::SafePointer<juce::Component> (&content), self = this] (bool running)
    {
        if (safe != nullptr)
            self->unitsApplying (running);
    };

    // Each unit in the job log as the window's own jobs are, from the unit's
    // thread; the model it said is offered when the window's files are saved
    // as a bundle for it.
    const auto recordAs = [this, log = jobRunner.log(), localFile = bundleFile.getFullPathName().toStdString()] (jobs::JobKind job)
    {
        return [job, log, localFile, safe = juce::Component::SafePointer<juce::Component> (&content), self = this]
               (const jobs::Target& target, const jobs::UnitResult& result, double seconds)
        {
            const auto record = jobs::unitJobRecord (job, target, localFile, result, seconds);
            log.append (record);

            if (result.identity.model.has_value())
                juce::MessageManager::callAsync ([safe, self, port = target.identity, model = *result.identity.model]
                {
                    if (safe != nullptr)
                        self->identifiedModels[port] = model;
                });
        };
    };

    setup.record = recordAs (jobs::JobKind::applyUnit);
    setup.checkRecord = recordAs (jobs::JobKind::checkUnit);

    // The ticks come back as the operator left them, port by port.
    setup.rememberedTicks = settings.unitApplyTicks();
    setup.onTickChosen = [this] (const std::wstring& identity, bool ticked) { settings.setUnitApplyTick (identity, ticked); };

    // Once the dialog has gone, the status line says what it came to, not where to look.
    setup.onClosed = [safe = juce::Component::SafePointer<juce::Component> (&content), self = this,
                      name = bundleFile.getFileName()] (const juce::String& summary)
    {
        if (safe != nullptr && ! self->isTransferRunning())
            self->statusBar.setText (summary.isNotEmpty() ? name + ": " + summary : name + " not applied");
    };

    unitApplyWindow = UnitApplyDialog::show (content, std::move (setup));
}

UnitApplyDialog* WindowUnitJobs::unitApplyDialog() const
{
    auto* window = unitApplyWindow.getComponent();
    return window != nullptr ? dynamic_cast<UnitApplyDialog*> (window->getContentComponent()) : nullptr;
}

void WindowUnitJobs::saveWindowAsUnit()
{
    if (isTransferRunning())
        return;

    WindowBundleRequest request;
    const auto list = phoneList.getText();
    if (list.isNotEmpty())
        request.listText = list;

    request.gongPath = gongPanel.getFileName().trim();
    if (gongRPanel.isVisible())
        request.secondGongPath = gongRPanel.getFileName().trim();

    // The chosen port's unit, when it said its model this session, comes first.
    request.models.add ("VX40");
    if (const auto found = identifiedModels.find (portSelector.selectedPortInfo().identity()); found != identifiedModels.end())
        request.models.insert (0, juce::String::fromUTF8 (found->second.c_str()));
    request.models.removeDuplicates (false);

    request.programVersion = VX40_VERSION;

    if (collaborators.chooseBundleModel != nullptr)
        request.askModel = [chooser = collaborators.chooseBundleModel] (const juce::StringArray& offered, std::function<void (const juce::String&)> chosen)
        {
            chosen (chooser (offered));
        };

    request.chooseDestination = [this]
    {
        const auto chosen = collaborators.chooseUnitSaveFile ("Save as unit bundle...", "site.vx40unit", settings.lastSaveFolder());

        if (chosen != juce::File())
            settings.setLastSaveFolder (chosen.getParentDirectory());

        return chosen;
    };

    request.ended = [safe = juce::Component::SafePointer<juce::Component> (&content), self = this] (const juce::String& status, bool)
    {
        if (safe != nullptr)
            self->statusBar.setText (status);
    };

    saveWindowAsBundle (content, std::move (request));
}

void WindowUnitJobs::unitsApplying (bool running)
{
    applyingUnits = running;

    if (onUnitsApplying != nullptr)
        onUnitsApplying (running);
}

} // namespace vx40::ui
