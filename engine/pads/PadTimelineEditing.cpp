// The envelope editor of the pad timeline: the sliders' layout and step, the shortest
// played part, and what a drag does.

#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/pads/AdsrHandles.h"
#include "engine/pads/FocusedPad.h"
#include "engine/pads/PadTimeline.h"

#include <algorithm>

namespace quelbrane_engine
{
namespace
{
// A region repaired to exactly the shortest length may come out a rounding below it.
constexpr double lengthTolerance = 1.0e-9;
} // namespace

// Places the sliders and gives them their values from the envelope or the loop region. The handle
// at skipIndex keeps its bounds and value; an index outside the handles skips none.
void PadTimeline::layoutSliders (int skipIndex)
{
    const int w = getWidth();
    const int h = getHeight();
    const float s = static_cast<float> (w) / 20.0f;
    const int si = static_cast<int> (s);
    const int x0 = si;
    const int y0 = si;
    const int innerWidth = std::max (0, w - 2 * si);
    const int innerHeight = std::max (0, h - 2 * si);

    const auto scaled = AdsrHandles::fromEnvelope (envelope, innerWidth, innerHeight - s);
    // The band at the bottom is about s high. For a component of 600 by 260, s is 30 and
    // innerHeight 200, so bottom is 200 and band 30.
    const int bottom = static_cast<int> (static_cast<float> (innerHeight + y0) - s);
    const int band = std::max (0, innerHeight + y0 - bottom);
    const int sustainY = static_cast<int> (innerHeight - scaled.sustain - s);
    // The sustain handle's area lies between decay and release, drawn in by 1.5 s at either end.
    // With s at 30, 200 and 400 give 245 to 355; 200 and 260 cross over to 245 and 215, and the
    // clamp below makes the width 0 instead of negative.
    const int a = static_cast<int> (scaled.decay + 1.5 * s);
    const int b = static_cast<int> (scaled.release - 1.5 * s);

    // Entries stand in handle index order, because the loop reads bounds[k]. The first and last
    // share the bottom band, the third and fifth the sustain band.
    const std::array<juce::Rectangle<int>, 6> bounds { {
        { x0, bottom, innerWidth, band },
        { x0, y0, innerWidth, band },
        { x0, sustainY, innerWidth, band },
        { std::min (a, b), y0, std::max (0, b - a), innerHeight },
        { x0, sustainY, innerWidth, band },
        { x0, bottom, innerWidth, band },
    } };

    // Unit scale here, unlike the pixel values above, because the sliders run from 0 to 1.
    auto values = AdsrHandles::fromEnvelope (envelope, 1.0, 1.0);
    if (editLoopBpmMode)
    {
        values.start = regionStart;
        values.end = regionStart + regionLength;
    }

    const bool active = isAdsrEditorActive();
    for (int k = 0; k < AdsrHandles::numHandles; ++k)
    {
        if (k == skipIndex)
            continue;
        auto& slider = *sliders[(size_t) k];
        const bool regionHandle = k == AdsrHandles::startHandle || k == AdsrHandles::endHandle;
        // Outside the envelope editor just the start and end handles remain, each spanning the
        // whole inner area.
        if (! active && ! regionHandle)
        {
            slider.setVisible (false);
            continue;
        }
        slider.setVisible (true);
        slider.setHitHalfSize (si);
        slider.setBounds (active ? bounds[(size_t) k] : juce::Rectangle<int> (x0, y0, innerWidth, innerHeight));
        // Without dontSendNotification each layout would come back through sliderValueChanged and
        // edit the envelope again.
        slider.setValue (values.get (k), juce::dontSendNotification);
    }
}

int PadTimeline::readAdsrEditSnap() const
{
    if (settingsManager == nullptr || ! settingsManager->hasKey (adsrEditSnapKey))
        return defaultAdsrEditSnap;
    return settingsManager->getValue (adsrEditSnapKey).getInt();
}

void PadTimeline::updateSliderRanges()
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // Sliders are components: their ranges are set on the message thread only.
        postMessage (new juce::Message());
        return;
    }
    // The plain step also serves loop editing and a timeline without an owner; a musical step
    // needs the owner's tempo and length.
    double step = plainSliderStep;
    if (owner != nullptr && ! editLoopBpmMode)
        step = Pad::envelopeStepFor (adsrEditSnap, readOwnerMediaBpm(), targetLengthMs());
    // Sustain is a level, not a time, so the snap step does not apply to it.
    for (int k = 0; k < AdsrHandles::numHandles; ++k)
        sliders[(size_t) k]->setRange (0.0, 1.0, k == AdsrHandles::sustainHandle ? plainSliderStep : step);
}

void PadTimeline::updateMinimumLength()
{
    minimumLength = static_cast<float> (envelopeMinimumLength (mediaBpm, targetLengthMs()));
    envelope.setMinimumLength (minimumLength);
}

// Gives 0.0 both without an owner and when the control yields no value.
double PadTimeline::readOwnerMediaBpm() const
{
    if (owner == nullptr)
        return 0.0;
    // Through the focused pad's own control, as every reader of its target's tempo does.
    const control::ControlAddress address (control::ControlFamily (static_cast<std::uint8_t> (Pad::focusedPadFamily)),
                                           control::ControlInstance (static_cast<std::uint8_t> (owner->getKind() + 1)),
                                           control::ControlSubIndex (0), control::ControlNumber (Pad::mediaBpmControl));
    control::ControlValue value;
    return owner->getControlValue (address, value) ? value.getReal() : 0.0;
}

double PadTimeline::targetLengthMs() const
{
    const auto* processor = owner != nullptr ? owner->getTargetProcessor() : nullptr;
    return processor != nullptr ? processor->getLengthMs() : 0.0;
}

int PadTimeline::indexOfSlider (const juce::Slider* slider) const
{
    for (int k = 0; k < AdsrHandles::numHandles; ++k)
        if (sliders[(size_t) k].get() == slider)
            return k;
    return -1;
}

void PadTimeline::selectPropertyOfSlider (const AdsrSlider& slider)
{
    const int index = indexOfSlider (&slider);
    if (owner == nullptr || index < 0)
        return;
    // sliderProperties translates the handle index into the property number that paintEnvelope
    // switches on; the two numberings differ.
    owner->setSelectedAdsrProperty (sliderProperties[(size_t) index]);
}

void PadTimeline::sliderValueChanged (juce::Slider* slider)
{
    const int index = indexOfSlider (slider);
    if (owner == nullptr || index < 0)
        return;
    if (editLoopBpmMode)
    {
        // Both ends are sent whichever slider moved, since the region is set as a pair.
        owner->setStartEnd (sliders[AdsrHandles::startHandle]->getValue(), sliders[AdsrHandles::endHandle]->getValue());
        // The pad may refuse or limit the region: the shading follows what it kept.
        setRegion (owner->getLoopRegionStart(), owner->getLoopRegionLength());
        repaint();
    }
    else
    {
        dragEnvelope (index, slider->getValue());
    }
    selectPropertyOfSlider (*sliders[(size_t) index]);
}

// Edits a copy, so a rejected drag leaves both the member envelope and the pad untouched. The
// owner must not be null; sliderValueChanged checks that first.
void PadTimeline::dragEnvelope (int index, double value)
{
    auto edited = envelope;
    auto handles = AdsrHandles::fromEnvelope (edited, 1.0, 1.0);
    if (value == handles.get (index))
        return;
    // Start and end go through the envelope's own setters, and the handles are read again from the
    // result. The others are written into the handles directly; toEnvelope then turns either kind
    // back into an envelope.
    if (index == AdsrHandles::startHandle)
    {
        edited.setStart (value);
        handles = AdsrHandles::fromEnvelope (edited, 1.0, 1.0);
    }
    else if (index == AdsrHandles::endHandle)
    {
        edited.setEnd (value);
        handles = AdsrHandles::fromEnvelope (edited, 1.0, 1.0);
    }
    else
    {
        handles.set (index, value);
    }

    edited = handles.toEnvelope (edited, 1.0, 1.0);
    // Zero is taken as not worked out yet. updateMinimumLength sets the limit on the member
    // envelope, but edited was copied earlier and needs it as well.
    if (minimumLength == 0.0f)
    {
        updateMinimumLength();
        edited.setMinimumLength (minimumLength);
    }
    // With a minimum of 0.25, a length short of it by 5e-10 still passes, while 0.249 is refused.
    if (edited.getLength() + lengthTolerance < minimumLength)
        return;
    envelope = edited;
    owner->setEnvelope (edited);
    // The other points follow at once; the one under the mouse stays where it is dragged.
    layoutSliders (index);
    repaint();
}
} // namespace quelbrane_engine
