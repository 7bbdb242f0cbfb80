#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quelbrane_engine
{
class PadTimeline;

/** One invisible drag handle of the pad timeline's envelope editor: a linear slider laid
    over the timeline's drawing of the envelope that takes the mouse only near its own
    point (within the hit half-size of it along the slider's direction), so a click farther
    away falls through to a slider underneath. It draws nothing (it is its own look and
    feel); the timeline draws the points. A mouse-down first tells the timeline which
    point was touched, then drags as a JUCE slider does.

    Owned by its PadTimeline as a child component. Message thread only. */
class AdsrSlider : public juce::Slider, public juce::LookAndFeel_V3
{
public:
    static constexpr int defaultHitHalfSize = 20;

    AdsrSlider (PadTimeline& owner, SliderStyle style);
    ~AdsrSlider() override;

    void setHitHalfSize (int halfSize) noexcept { hitHalfSize = halfSize; }
    int getHitHalfSize() const noexcept { return hitHalfSize; }

    /** Whether a point in the slider's own coordinates lies within the hit half-size of
        the slider's value: across the width for a horizontal slider, up the height for a
        vertical one ([p - d, p + d) with p the value's pixel, truncated). */
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& event) override;

    void drawLinearSlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider::SliderStyle, juce::Slider&) override {}

private:
    PadTimeline& timeline;
    int hitHalfSize = defaultHitHalfSize;

    JUCE_DECLARE_NON_COPYABLE (AdsrSlider)
};
} // namespace quelbrane_engine
