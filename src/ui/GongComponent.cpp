#include "GongComponent.h"

#include "Colours.h"
#include "GongPreview.h"
#include "Questions.h"

#include <audio/Mp3Check.h>
#include <jobs/LocalFiles.h>

namespace vx40::ui
{

GongComponent::GongComponent (GongCollaborators collaboratorsToUse, const juce::String& title)
    : titleLabel ("GongAudio", title), collaborators (std::move (collaboratorsToUse))
{
    addAndMakeVisible (titleLabel);
    titleLabel.setFont (juce::Font (15.0f, juce::Font::plain));
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setEditable (false, false, false);
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::lightgrey);

    addAndMakeVisible (pathEditor);
    pathEditor.setMultiLine (false);
    pathEditor.setReturnKeyStartsNewLine (false);
    pathEditor.setReadOnly (false);
    pathEditor.setScrollbarsShown (true);
    pathEditor.setCaretVisible (true);
    pathEditor.setPopupMenuEnabled (true);
    pathEditor.setText (juce::String());
    pathEditor.setEscapeAndReturnKeysConsumed (false);   // Escape stops a running job (the owner's key)
    pathEditor.onTextChange = [this] { describeFile(); };
    pathEditor.onPreview = [this] { openPreview(); };
    pathEditor.onCheckAfterWritingChanged = [this] (bool on)
    {
        if (onCheckAfterWritingChanged != nullptr)
            onCheckAfterWritingChanged (on);
    };

    addAndMakeVisible (writeButton);
    writeButton.setButtonText (TRANS ("Write"));

    // The question comes from the message loop, as a change message would: presses
    // that pile up before it come to one question, and a job that started
    // meanwhile (the button is disabled then) takes it back.
    writeButton.onClick = [this] { requestWrite(); };

    addAndMakeVisible (browseButton);
    browseButton.setTooltip (TRANS ("Opens a file dialog..."));
    browseButton.setButtonText (TRANS ("Browse"));
    browseButton.onClick = [this]
    {
        const auto chosen = collaborators.chooseOpenFile (browseStartFolder());

        if (chosen == juce::File())
            return;

        setFileName (chosen.getFullPathName());
        lastFolder = chosen.getParentDirectory();

        if (onFolderUsed != nullptr)
            onFolderUsed (lastFolder);
    };

    setAccessibleName (title);
    setSize (600, 400);
}

GongComponent::~GongComponent()
{
    // The preview plays and reads on the panel's behalf: it goes with it.
    closePreview();

    // A running check sees this between two blocks and returns; the pool's
    // destructor then has only that moment to wait.
    *closing = true;
    checker.reset();
}

juce::String GongComponent::getFileName() const
{
    return pathEditor.getText();
}

void GongComponent::setFileName (const juce::String& path)
{
    // The check starts now, not with the text change message that typing sends.
    pathEditor.setText (path, false);
    describeFile();
}

juce::String GongComponent::getFileDescription()
{
    return pathEditor.getTooltip();
}

bool GongComponent::isCheckingFile() const noexcept
{
    // A press of Write not yet taken from the message loop starts a check.
    return checksRunning > 0 || isUpdatePending();
}

void GongComponent::describeFile()
{
    const auto path = pathEditor.getText();

    // Only the newest path counts: a check still at work on an older one gives up.
    if (describeCancelled != nullptr)
        *describeCancelled = true;

    describeCancelled = std::make_shared<std::atomic<bool>> (false);
    pathEditor.setTooltip ({});

    // Only a whole path is looked at: a relative one would be taken from
    // wherever the program happens to run.
    if (! juce::File::isAbsolutePath (path))
        return;

    checkInBackground (path, describeCancelled, [this, cancelled = describeCancelled] (const audio::Mp3Facts& facts)
    {
        if (! *cancelled)
            pathEditor.setTooltip (juce::String::fromUTF8 (facts.description.c_str()));
    });
}

void GongComponent::checkInBackground (const juce::String& path, std::shared_ptr<std::atomic<bool>> cancelled,
                                       std::function<void (const audio::Mp3Facts&)> done)
{
    if (checker == nullptr)
        checker = std::make_unique<juce::ThreadPool> (1);

    ++checksRunning;
    juce::Component::SafePointer<GongComponent> self (this);

    checker->addJob ([self, path, cancelled, closing = closing, done = std::move (done)]
    {
        auto facts = audio::checkMp3File (juce::File (path), [&] { return (cancelled != nullptr && *cancelled) || *closing; });

        juce::MessageManager::callAsync ([self, done, facts = std::move (facts)]
        {
            if (self == nullptr)
                return;

            --self->checksRunning;
            done (facts);
        });
    });
}

bool GongComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    return files.size() == 1 && juce::File (files[0]).hasFileExtension ("mp3");
}

void GongComponent::filesDropped (const juce::StringArray& files, int, int)
{
    if (isInterestedInFileDrag (files))
        setFileName (files[0]);
}

void GongComponent::paint (juce::Graphics& g)
{
    g.fillAll (colours::background);
}

void GongComponent::resized()
{
    // A fixed column for the title, the two buttons at the right end (Browse
    // left of Write) and the path field between, 8 pixels from Browse.
    constexpr int titleWidth = 90, buttonWidth = 80, gap = 8;

    auto row = getLocalBounds();
    titleLabel.setBounds (row.removeFromLeft (titleWidth));
    writeButton.setBounds (row.removeFromRight (buttonWidth));
    row.removeFromRight (gap);
    browseButton.setBounds (row.removeFromRight (buttonWidth));
    row.removeFromRight (gap);
    pathEditor.setBounds (row);
}

void GongComponent::requestWrite()
{
    if (writeButton.isEnabled())
        triggerAsyncUpdate();
}

void GongComponent::handleAsyncUpdate()
{
    if (! writeButton.isEnabled())
        return;   // a job started after Write was pressed

    confirmWrite (getFileName());
}

void GongComponent::confirmWrite (const juce::String& localPath)
{
    // A file that cannot be read would fail the job anyway: say so at once,
    // rather than ask about overwriting the device's gong with nothing.
    if (auto refused = jobs::checkLoadSource (localPath.toStdString(), jobs::LocalFileKind::gong))
    {
        if (onCannotWrite != nullptr)
            onCannotWrite (juce::String::fromUTF8 (refused->status.c_str()));
        return;
    }

    // The device plays only MP3: a WAV, a text or a half-downloaded file would
    // leave it without a gong. Such a file is sent only when the operator says
    // so. Presses while the file is checked come to one question.
    if (writeCheckRunning)
        return;

    writeCheckRunning = true;

    checkInBackground (localPath, nullptr, [this, localPath] (const audio::Mp3Facts& facts)
    {
        writeCheckRunning = false;

        if (! writeButton.isEnabled())
            return;   // a job started while the file was checked

        if (facts.decodes)
            confirmOverwrite (localPath);
        else
            askAboutNotMp3 (localPath);
    });
}

void GongComponent::setWriteTarget (const juce::String& deviceFile, std::function<juce::String()> describeDevice)
{
    targetFile = deviceFile;
    describeTargetDevice = std::move (describeDevice);
}

juce::String GongComponent::targetText() const
{
    // "gongR.mp3 on the VX40 on ttyUSB0": which gong of which device, as the
    // operator would otherwise have to work out from the panel and the port list.
    if (targetFile.isEmpty())
        return "the device";

    return targetFile + " on " + (describeTargetDevice != nullptr ? describeTargetDevice() : juce::String ("the device"));
}

void GongComponent::askAboutNotMp3 (const juce::String& localPath)
{
    juce::Component::SafePointer<GongComponent> self (this);

    Question question;
    question.title = "Not an MP3 File";
    question.message = juce::File (localPath).getFileName() + " does not look like an MP3 file. Write it to "
                       + targetText() + " anyway?";
    question.icon = juce::MessageBoxIconType::WarningIcon;

    ask (*this, question, [self, localPath] (int result)
    {
        if (result != 1 || self == nullptr)
            return;

        // Without a compositor the window shows what lay under this box
        // only once it has repainted that area; the next box would stand
        // over a stale picture of this one.
        whenQuestionHasGone (*self, [self, localPath]
        {
            if (self != nullptr)
                self->confirmOverwrite (localPath);
        });
    });
}

void GongComponent::confirmOverwrite (const juce::String& localPath)
{
    juce::Component::SafePointer<GongComponent> self (this);

    // The question every gong write gets, and on a line of its own what
    // it will do: which gong, where, by which file.
    Question question;
    question.title = "Confirm Overwrite";
    question.message = "Are you sure you want to overwrite audio gong?";

    if (targetFile.isNotEmpty())
        question.message << "\n" << targetText() << " will be replaced by " << juce::File (localPath).getFileName() << ".";

    ask (*this, question, [self, localPath] (int result)
    {
        if (result == 1 && self != nullptr && self->onWrite != nullptr)
            self->onWrite (localPath);
    });
}

void GongComponent::setTransferControlsEnabled (bool enabled)
{
    writeButton.setEnabled (enabled);
    browseButton.setEnabled (enabled);
}

void GongComponent::setAccessibleName (const juce::String& name)
{
    setTitle (name);
    pathEditor.setTitle (name + " file");
    pathEditor.setDescription ("Path of the local MP3 file to write to the device");
    browseButton.setTitle ("Browse for " + name.toLowerCase() + " file");
    browseButton.setDescription ("Opens a file dialog...");
    writeButton.setTitle ("Write " + name.toLowerCase() + " to device");
}

void GongComponent::setLastFolder (const juce::File& folder)
{
    lastFolder = folder;
}

juce::File GongComponent::browseStartFolder() const
{
    // The operator most likely wants a file beside the one chosen before.
    const auto path = getFileName().trim();

    if (juce::File::isAbsolutePath (path))
    {
        const auto folder = juce::File (path).getParentDirectory();

        if (folder.isDirectory())
            return folder;
    }

    return lastFolder.isDirectory() ? lastFolder : juce::File();
}

void GongComponent::setDeviceGongAccess (DeviceGongAccess access)
{
    deviceGong = std::move (access);
}

void GongComponent::openPreview()
{
    if (previewBox != nullptr)
        return;

    // Only a whole path is previewed, as only a whole path is checked.
    const auto path = getFileName().trim();
    const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    preview = std::make_unique<GongPreview> (file, deviceGong, collaborators.audioDeviceTypes);

    // Over the window's content when the panel is in one, pointing at the icon;
    // a panel on its own gets a callout on the desktop.
    auto& icon = pathEditor.getPreviewButton();
    auto* parent = getParentComponent();
    const auto area = parent != nullptr ? parent->getLocalArea (&icon, icon.getLocalBounds()) : icon.getScreenBounds();

    // The panel owns the box and its content (not the modal manager, as with
    // launchAsynchronously): the preview must be gone before whatever its
    // device access calls is, and that is the panel's owner.
    previewBox = std::make_unique<juce::CallOutBox> (*preview, area, parent);
    previewBox->setVisible (true);

    juce::Component::SafePointer<GongComponent> self (this);
    previewBox->enterModalState (true, juce::ModalCallbackFunction::create ([self] (int)
    {
        // A click outside, Escape, or the window going: the box has left its modal state.
        if (self != nullptr)
            self->closePreview();
    }));
}

void GongComponent::closePreview()
{
    previewBox.reset();
    preview.reset();
}

void GongComponent::setCheckAfterWriting (bool on)
{
    pathEditor.setCheckAfterWriting (on);
}

bool GongComponent::checksAfterWriting() const noexcept
{
    return pathEditor.checksAfterWriting();
}

} // namespace vx40::ui
