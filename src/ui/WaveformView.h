#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

namespace vx40::ui
{

/**
    A gong's waveform, as an AudioThumbnail holds it, with a line where the
    sound plays now. The thumbnail belongs to the owner; the view repaints as
    the thumbnail fills, which happens on the thumbnail cache's thread.
*/
class WaveformView : public juce::Component,
                     private juce::ChangeListener
{
public:
    explicit WaveformView (juce::AudioThumbnail& thumbnailToShow);
    ~WaveformView() override;

    /** Where the play line stands, in seconds; negative: no line. */
    void setPlayPosition (double seconds);
    double getPlayPosition() const noexcept   { return playPosition; }

    /** A short text drawn where there is no waveform ("Checking...", "No sound"). */
    void setEmptyText (const juce::String& text);

    void paint (juce::Graphics&) override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::AudioThumbnail& thumbnail;
    double playPosition = -1.0;
    juce::String emptyText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformView)
};

} // namespace vx40::ui
