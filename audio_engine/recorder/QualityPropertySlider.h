#pragma once

#include "audio_engine/recorder/RecorderThread.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorx
{
/** A slider for the recording preferences that mirrors another slider (its source, which it
    owns) and shows the recorder format's quality option names as its text.

    Built from any component; when that component is a juce::Slider it becomes the source:
    this slider takes its look, style and range (interval 1) and its value, and the two
    follow each other. A source value set without a notification (a setting's editor shows
    a value changed elsewhere that way) is followed too, from its value object's change
    message. Message thread only. */
class QualityPropertySlider : public juce::Slider, private juce::Slider::Listener, private juce::Value::Listener
{
public:
    /** Names come from the given recorder thread (the process-wide one when null). */
    explicit QualityPropertySlider (std::unique_ptr<juce::Component> wrapped, RecorderThread* thread = nullptr);
    ~QualityPropertySlider() override;

    void valueChanged() override;
    juce::String getTextFromValue (double value) override;

private:
    void sliderValueChanged (juce::Slider*) override;
    void valueChanged (juce::Value&) override;
    void followSource();

    std::unique_ptr<juce::Component> owned;
    juce::Slider* source = nullptr;
    RecorderThread& recorderThread;

    JUCE_DECLARE_NON_COPYABLE (QualityPropertySlider)
};
} // namespace vorx
