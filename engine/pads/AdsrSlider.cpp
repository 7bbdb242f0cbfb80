#include "engine/pads/AdsrSlider.h"

#include "engine/pads/PadTimeline.h"

namespace quelbrane_engine
{
AdsrSlider::AdsrSlider (PadTimeline& owner, SliderStyle style) : timeline (owner)
{
    setSliderStyle (style);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setLookAndFeel (this);
}

AdsrSlider::~AdsrSlider()
{
    // The look and feel is a base part of this object: it must not outlive its use.
    setLookAndFeel (nullptr);
}

bool AdsrSlider::hitTest (int x, int y)
{
    const double value = getValue();
    if (isVertical())
    {
        const int p = static_cast<int> (getHeight() * (1.0 - value));
        return y >= p - hitHalfSize && y < p + hitHalfSize;
    }
    const int p = static_cast<int> (getWidth() * value);
    return x >= p - hitHalfSize && x < p + hitHalfSize;
}

void AdsrSlider::mouseDown (const juce::MouseEvent& event)
{
    timeline.selectPropertyOfSlider (*this);
    juce::Slider::mouseDown (event);
}
} // namespace quelbrane_engine
