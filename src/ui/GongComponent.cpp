#include "GongComponent.h"

#include "Colours.h"
#include "FileDialogs.h"

#include <audio/Mp3Probe.h>

GongComponent::GongComponent()
{
    titleLabel = std::make_unique<juce::Label> ("GongAudio", TRANS ("Gong audio"));
    addAndMakeVisible (*titleLabel);
    titleLabel->setFont (juce::Font (15.0f, juce::Font::plain));
    titleLabel->setJustificationType (juce::Justification::centredLeft);
    titleLabel->setEditable (false, false, false);
    titleLabel->setColour (juce::Label::textColourId, juce::Colours::lightgrey);

    pathEditor = std::make_unique<juce::TextEditor> ("GongFileName");
    addAndMakeVisible (*pathEditor);
    pathEditor->setMultiLine (false);
    pathEditor->setReturnKeyStartsNewLine (false);
    pathEditor->setReadOnly (false);
    pathEditor->setScrollbarsShown (true);
    pathEditor->setCaretVisible (true);
    pathEditor->setPopupMenuEnabled (true);
    pathEditor->setText (juce::String());
    pathEditor->setEscapeAndReturnKeysConsumed (false);   // Escape stops a running job (the owner's key)
    pathEditor->onTextChange = [this]
    {
        describeFile();

        if (onFileNameChanged != nullptr)
            onFileNameChanged();
    };

    writeButton = std::make_unique<juce::TextButton> ("WriteButton");
    addAndMakeVisible (*writeButton);
    writeButton->setButtonText (TRANS ("Write"));
    writeButton->addListener (this);

    browseButton = std::make_unique<juce::TextButton> ("BrowseButton");
    addAndMakeVisible (*browseButton);
    browseButton->setTooltip (TRANS ("Opens a file dialog..."));
    browseButton->setButtonText (TRANS ("Browse"));
    browseButton->addListener (this);

    setAccessibleName ("Gong audio");
    setSize (600, 400);
}

GongComponent::~GongComponent()
{
    titleLabel = nullptr;
    pathEditor = nullptr;
    writeButton = nullptr;
    browseButton = nullptr;
}

juce::String GongComponent::getFileName() const
{
    return pathEditor->getText();
}

void GongComponent::setFileName (const juce::String& path)
{
    pathEditor->setText (path, true);
}

juce::String GongComponent::getFileDescription() const
{
    return pathEditor->getTooltip();
}

void GongComponent::describeFile()
{
    const auto path = pathEditor->getText();

    // Only a whole path is looked at: a relative one would be taken from
    // wherever the program happens to run.
    pathEditor->setTooltip (juce::File::isAbsolutePath (path) ? juce::String (probeMp3File (path.toStdString()).description)
                                                              : juce::String());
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
    g.fillAll (vx40colours::background);
}

void GongComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    titleLabel->setBounds (0, 0, 90, h);
    pathEditor->setBounds (90, 0, w - 266, h);
    browseButton->setBounds (w - 168, 0, 80, h);
    writeButton->setBounds (w - 80, 0, 80, h);
}

void GongComponent::buttonClicked (juce::Button* button)
{
    if (button == writeButton.get())
    {
        // The owner picks this up later on the message thread.
        sendChangeMessage();
    }
    else if (button == browseButton.get())
    {
        const auto chosen = chooseFileToOpen();

        if (chosen != juce::File())
            setFileName (chosen.getFullPathName());
    }
}

void GongComponent::setTransferControlsEnabled (bool enabled)
{
    writeButton->setEnabled (enabled);
    browseButton->setEnabled (enabled);
}

void GongComponent::setAccessibleName (const juce::String& name)
{
    setTitle (name);
    pathEditor->setTitle (name + " file");
    pathEditor->setDescription ("Path of the local MP3 file to write to the device");
    browseButton->setTitle ("Browse for " + name.toLowerCase() + " file");
    browseButton->setDescription ("Opens a file dialog...");
    writeButton->setTitle ("Write " + name.toLowerCase() + " to device");
}

void GongComponent::setFileChooserForTesting (std::function<juce::File()> chooser)
{
    fileChooserOverride = std::move (chooser);
}

juce::File GongComponent::chooseFileToOpen()
{
    if (fileChooserOverride)
        return fileChooserOverride();

    return chooseMp3File ("Select a file to open...", Mp3Dialog::open);
}
