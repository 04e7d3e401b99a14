/*
 * Draws an audio thumbnail with a play line over it, or a short text while there is nothing to
 * draw. The view is the thumbnail's listener from construction to destruction, so the thumbnail
 * has to outlive it. Changes only request a repaint; paint reads the current state each time.
 */
#include "WaveformView.h"

#include "Colours.h"

namespace vx40::ui
{

WaveformView::WaveformView (juce::AudioThumbnail& thumbnailToShow)
    : thumbnail (thumbnailToShow)
{
    thumbnail.addChangeListener (this);
    setTitle ("Waveform");
}

WaveformView::~WaveformView()
{
    thumbnail.removeChangeListener (this);
}

void WaveformView::setPlayPosition (double seconds)
{
    if (seconds == playPosition)
        return;

    playPosition = seconds;
    repaint();
}

void WaveformView::setEmptyText (const juce::String& text)
{
    emptyText = text;
    repaint();
}

void WaveformView::changeListenerCallback (juce::ChangeBroadcaster*)
{
    repaint();
}

void WaveformView::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds();
    g.setColour (colours::background.brighter (0.15f));
    g.fillRect (area);

    const auto length = thumbnail.getTotalLength();

    // Returning here also keeps a zero length out of the division below.
    if (thumbnail.getNumChannels() == 0 || length <= 0.0)
    {
        g.setColour (juce::Colours::lightgrey);
        g.setFont (14.0f);
        g.drawText (emptyText, area, juce::Justification::centred, true);
        return;
    }

    // Both channels over each other: a gong's two sides are near alike, and
    // one band reads better at this height than two thin ones.
    g.setColour (juce::Colour (0xFF7FC8F8));
    for (int channel = 0; channel < thumbnail.getNumChannels(); ++channel)
        thumbnail.drawChannel (g, area.reduced (0, 4), 0.0, length, channel, 1.0f);

    if (playPosition >= 0.0)
    {
        // The clamp keeps a position past the end on the right edge; at 1 s of 4 s in a view 200
        // wide, x is 50.
        const auto x = (float) area.getX() + (float) area.getWidth() * (float) juce::jlimit (0.0, 1.0, playPosition / length);
        g.setColour (juce::Colours::white);
        g.drawLine (x, (float) area.getY(), x, (float) area.getBottom(), 2.0f);
    }
}

} // namespace vx40::ui
