#include "MainContentComponent.h"

#include "Colours.h"

#include <serial/PortChoice.h>
#include <serial/SerialPlatform.h>
#include <serial/SerialPortDriver.h>

#include <BinaryData.h>

#include <stdexcept>

namespace
{
    const juce::Colour refreshIconColour { 0xFFE8EAED };
    constexpr int rowHeight = 24;
    constexpr int secondGongRowExtraHeight = 24;

    bool isAltHeld (const juce::ModifierKeys& mods)
    {
        if (mods.isAltDown())
            return true;

       #if JUCE_LINUX || JUCE_BSD
        // On common X11 keymaps Shift turns the Alt key into Meta, and JUCE
        // then leaves Alt out of the key's modifiers when Shift went down
        // first. Ask whether either Alt key itself is held (X keysyms
        // 0xffe9 and 0xffea, in JUCE's code for keys outside Latin-1).
        const auto extendedKey = juce::KeyPress::homeKey & ~0xff;
        return juce::KeyPress::isKeyCurrentlyDown (extendedKey | 0xe9)
            || juce::KeyPress::isKeyCurrentlyDown (extendedKey | 0xea);
       #else
        return false;
       #endif
    }
}

MainContentComponent::MainContentComponent()
    : tooltipWindow (this, 700),
      refreshPortsButton ("Refresh ports", juce::DrawableButton::ImageFitted),
      contentWidth (640),
      contentHeight (420)
{
    portComboBox.setEditableText (false);

    readFileButton.setButtonText ("Read");
    writeFileButton.setButtonText ("Write");
    readFileButton.setTooltip ("Read file from device");
    writeFileButton.setTooltip ("Write file to device");

    readFileButton.addListener (this);
    writeFileButton.addListener (this);
    refreshPortsButton.addListener (this);

    // The mouse-over and pressed looks of the refresh icon are the same drawing
    // in other colours.
    refreshImageNormal = juce::Drawable::createFromImageData (BinaryData::refresh_svg, BinaryData::refresh_svgSize);
    refreshImageDown = refreshImageNormal->createCopy();
    refreshImageOver = refreshImageNormal->createCopy();
    refreshImageOver->replaceColour (refreshIconColour, juce::Colours::cyan);
    refreshImageDown->replaceColour (refreshIconColour, juce::Colours::darkgrey);
    refreshPortsButton.setImages (refreshImageNormal.get(), refreshImageOver.get(), refreshImageDown.get());
    refreshPortsButton.setTooltip ("Refresh ports");

    fileNameEditor.setText ("phone_numbers.txt", true);
    fileNameLabel.setText ("File name:", juce::dontSendNotification);
    fileNameLabel.setColour (juce::Label::textColourId, juce::Colours::lightgrey);

    phoneNumbersEditor.setMultiLine (true, false);
    phoneNumbersEditor.setReturnKeyStartsNewLine (true);
    phoneNumbersEditor.setTextToShowWhenEmpty ("Type in phone numbers. Each on a separate line. Use # for comments.",
                                               juce::Colours::grey);

    // Escape reaches keyPressed() from the fields too: it stops a running job.
    phoneNumbersEditor.setEscapeAndReturnKeysConsumed (false);
    fileNameEditor.setEscapeAndReturnKeysConsumed (false);

    cancelButton.setButtonText ("Cancel");
    cancelButton.setTooltip ("Stop the transfer (Esc)");
    cancelButton.onClick = [this] { requestCancel(); };

    // Holds the keyboard focus during a job when the control that had it is
    // disabled, so that Escape still arrives.
    setWantsKeyboardFocus (true);

    logoDrawable = juce::Drawable::createFromImageData (BinaryData::orvek_logo_red_svg,
                                                        BinaryData::orvek_logo_red_svgSize);

    if (logoDrawable != nullptr)
        addAndMakeVisible (*logoDrawable);

    addAndMakeVisible (portComboBox);
    addAndMakeVisible (refreshPortsButton);
    addAndMakeVisible (readFileButton);
    addAndMakeVisible (writeFileButton);
    addAndMakeVisible (phoneNumbersEditor);
    addAndMakeVisible (gongPanel);
    addChildComponent (gongRPanel);
    addAndMakeVisible (statusLabel);
    addChildComponent (cancelButton);   // shown only while a job runs
    addChildComponent (fileNameEditor);
    addChildComponent (fileNameLabel);

    portComboBox.onChange = [this] { portChosen(); };
    refreshPorts();

    // Ports that come and go update the list by themselves.
    portHotPlug = std::make_unique<PortHotPlug> (serialplatform::virtualPortDirectory(), [this] { refreshPorts(); });

    // The gong files of the last run, as they were left.
    gongPanel.setFileName (settings.gongFile (0));
    gongRPanel.setFileName (settings.gongFile (1));

    statusLabel.setText ("Ready", juce::dontSendNotification);
    statusLabel.setColour (juce::Label::backgroundColourId, vx40colours::statusLine);
    statusLabel.setColour (juce::Label::textColourId, vx40colours::statusText);

    gongPanel.addChangeListener (this);
    gongRPanel.addChangeListener (this);

    gongRPanel.titleLabel->setText ("GongR audio", juce::dontSendNotification);

    describeForScreenReaders();

    setSize (contentWidth, contentHeight);
}

MainContentComponent::~MainContentComponent()
{
    portHotPlug = nullptr;
    settings.setGongFile (0, gongPanel.getFileName());
    settings.setGongFile (1, gongRPanel.getFileName());

    if (stopWriteQuestion != nullptr)
        stopWriteQuestion->exitModalState (0);

    gongPanel.removeChangeListener (this);
    gongRPanel.removeChangeListener (this);
}

void MainContentComponent::describeForScreenReaders()
{
    // What a screen reader announces; the icon-only refresh button and the
    // fields without a visible label need it most.
    setTitle ("Orvek VX40 Configurator");
    portComboBox.setTitle ("Serial port");
    portComboBox.setDescription ("The serial port the device is connected to");
    refreshPortsButton.setTitle ("Refresh ports");
    refreshPortsButton.setDescription ("Lists the serial ports present again");
    readFileButton.setTitle ("Read");
    readFileButton.setDescription ("Read file from device");
    writeFileButton.setTitle ("Write");
    writeFileButton.setDescription ("Write file to device");
    fileNameEditor.setTitle ("Device file name");
    phoneNumbersEditor.setTitle ("Phone numbers");
    phoneNumbersEditor.setDescription ("One phone number per line; lines starting with # are comments");
    statusLabel.setTitle ("Status");
    cancelButton.setTitle ("Cancel transfer");
    cancelButton.setDescription ("Stops the running transfer");

    if (logoDrawable != nullptr)
        logoDrawable->setTitle ("Orvek logo");

    gongPanel.setAccessibleName ("Gong audio");
    gongRPanel.setAccessibleName ("GongR audio");
}

void MainContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (vx40colours::background);
}

void MainContentComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    portComboBox.setBounds (8, 8, juce::jmax (w - 16, 0) - 32, rowHeight);
    refreshPortsButton.setBounds (portComboBox.getRight() + 8, portComboBox.getY(), 24, portComboBox.getHeight());
    readFileButton.setBounds (portComboBox.getX(), portComboBox.getY() + 32, 80, portComboBox.getHeight());
    writeFileButton.setBounds (readFileButton.getX() + 88, readFileButton.getY(),
                               readFileButton.getWidth(), readFileButton.getHeight());

    if (logoDrawable != nullptr)
    {
        const juce::Rectangle<float> logoArea ((float) (w / 2 - writeFileButton.getWidth() / 2),
                                               (float) writeFileButton.getY(),
                                               (float) writeFileButton.getWidth(),
                                               (float) writeFileButton.getHeight());

        if (! logoArea.isEmpty())
            logoDrawable->setTransformToFit (logoArea, juce::RectanglePlacement::fillDestination);
    }

    const auto fileNameX = w - 208;
    fileNameEditor.setBounds (fileNameX, readFileButton.getY(),
                              juce::jmax (juce::jmax (readFileButton.getX(), w - 8) - fileNameX, 0),
                              readFileButton.getHeight());
    fileNameLabel.setBounds (fileNameEditor.getX() - 80, fileNameEditor.getY(), 80, fileNameEditor.getHeight());

    const auto editorTop = readFileButton.getBottom() + 8;
    const auto editorLimit = gongRPanel.isVisible() ? h - 96 : h - 64;
    phoneNumbersEditor.setBounds (8, juce::jmin (editorTop, editorLimit),
                                  juce::jmax (w - 16, 0), juce::jmax (editorLimit - editorTop, 0));

    gongPanel.setBounds (8, phoneNumbersEditor.getBottom() + 8, w - 16, rowHeight);

    if (gongRPanel.isVisible())
        gongRPanel.setBounds (8, gongPanel.getY() + 32, w - 16, rowHeight);

    statusLabel.setBounds (0, h - rowHeight, w, rowHeight);
    cancelButton.setBounds (w - 84, statusLabel.getY() + 2, 80, rowHeight - 4);
}

bool MainContentComponent::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    if (key.isKeyCode (juce::KeyPress::escapeKey) && isTransferRunning())
    {
        requestCancel();
        return true;
    }

    if (! (mods.isCtrlDown() && mods.isShiftDown()))
        return false;

    switch (key.getKeyCode())
    {
        case 'N':
            fileNameEditor.setVisible (! fileNameEditor.isVisible());
            fileNameLabel.setVisible (! fileNameLabel.isVisible());
            return true;

        case 'G':
            gongRPanel.setVisible (! gongRPanel.isVisible());
            setSize (contentWidth, contentHeight + (gongRPanel.isVisible() ? secondGongRowExtraHeight : 0));
            return true;

        case 'R':
            if (isAltHeld (mods) && ! isTransferRunning())
            {
                saveGong();
                return true;
            }
            return false;

        default:
            return false;
    }
}

void MainContentComponent::buttonClicked (juce::Button* button)
{
    if (isTransferRunning())
        return;   // the buttons are disabled meanwhile

    if (button == &readFileButton)
        readPhoneNumbers();
    else if (button == &writeFileButton)
        confirmPhoneNumbersWrite();
    else if (button == &refreshPortsButton)
        refreshPorts();
}

void MainContentComponent::setStatus (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
}

void MainContentComponent::setSaveFileChooserForTesting (std::function<juce::File()> chooser)
{
    saveFileChooserOverride = std::move (chooser);
}

void MainContentComponent::setPortListerForTesting (std::function<PortMap()> lister)
{
    setPortListerForTesting (std::function<PortList()> ([lister = std::move (lister)] { return portchoice::fromPortMap (lister()); }));
}

void MainContentComponent::setPortListerForTesting (std::function<PortList()> lister)
{
    portListerOverride = std::move (lister);
    chosenPort.reset();
    choiceIsOnlyTheFirst = false;
}
