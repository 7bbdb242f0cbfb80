// What the pad timeline draws over the base's waveform: the shaded region with its
// markers, the envelope with its points, and the picture of a drum sequence.

#include "database/core/Collection.h"
#include "database/rows/SamplePackColumn.h"
#include "engine/graph/sequencer/Sequence.h"
#include "engine/pads/AdsrHandles.h"
#include "engine/pads/FocusedPad.h"
#include "engine/pads/PadSession.h"
#include "engine/pads/PadTimeline.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace quelbrane_engine
{
namespace
{
constexpr int markerWidth = 3;
constexpr float shadeAlpha = 0.5f;
// Lane sizes are in pixels of the rendered image, which renderAlternateWaveformImage requests at
// twice the inner area's size.
constexpr int maxLaneHeight = 20;
constexpr int laneGap = 4;

// Under the default floating-point rounding mode a tie goes to the even neighbour: 2.5 gives 2 and
// 3.5 gives 4.
int roundHalfEven (double value)
{
    return static_cast<int> (std::nearbyint (value));
}

/** One bar of a lane: a note held from start to end (ticks; end -1 while open). */
struct Bar
{
    double start = 0.0;
    double end = -1.0;
};
} // namespace

void PadTimeline::paint (juce::Graphics& g)
{
    StylableAudioTimelineComponent::paint (g);
    // Written as a negated comparison so that a NaN length also ends the drawing here.
    if (! (getDisplayedLengthMs() > 0.0))
        return;
    // With the editor active and showAdsrDrawing off, neither overlay is drawn and the base's
    // picture stands alone.
    if (! isAdsrEditorActive())
        paintRegion (g);
    else if (showAdsrDrawing)
        paintEnvelope (g);
}

void PadTimeline::paintRegion (juce::Graphics& g)
{
    // Both ends are fractions of the inner width. With inner x 10 and width 200, a region from
    // 0.25 to 0.75 puts startX at 60 and endX at 160, so 10 to 60 and 160 to 210 are shaded.
    const double start = editLoopBpmMode ? regionStart : envelope.getStart();
    const double end = editLoopBpmMode ? regionStart + regionLength : envelope.getEnd();
    const auto inner = getInnerArea();
    const int startX = inner.getX() + roundHalfEven (inner.getWidth() * start);
    const int endX = inner.getX() + roundHalfEven (inner.getWidth() * end);

    g.setColour (juce::Colours::black.withAlpha (shadeAlpha));
    if (startX > inner.getX())
        g.fillRect (inner.getX(), inner.getY(), startX - inner.getX(), inner.getHeight());
    if (endX < inner.getRight())
        g.fillRect (endX, inner.getY(), inner.getRight() - endX, inner.getHeight());
    // The markers come after the shading, which would otherwise darken the part of them it covers.
    drawPositionLine (g, start, markerColour, markerWidth);
    drawPositionLine (g, end, markerColour, markerWidth);
}

void PadTimeline::paintEnvelope (juce::Graphics& g)
{
    // Dot sizes follow the full component width, not the inner area: a width of 600 gives 30 and
    // 20.
    const float dotDiameter = static_cast<float> (getWidth()) / 20.0f;
    const float selectedDiameter = static_cast<float> (getWidth()) / 30.0f;
    const auto inner = getInnerArea();
    const auto handles = AdsrHandles::fromEnvelope (envelope, inner.getWidth(), inner.getHeight());
    const auto left = static_cast<float> (inner.getX());
    const auto top = static_cast<float> (inner.getY());
    const auto bottom = static_cast<float> (inner.getBottom());

    // In order: start, attack, decay, release, end. The indices in marked refer to this order.
    // Sustain is a height measured up from the bottom edge, hence the subtraction, as y grows
    // downwards.
    const std::array<juce::Point<float>, 5> points { {
        { left + static_cast<float> (handles.start), bottom },
        { left + static_cast<float> (handles.attack), top },
        { left + static_cast<float> (handles.decay), bottom - static_cast<float> (handles.sustain) },
        { left + static_cast<float> (handles.release), bottom - static_cast<float> (handles.sustain) },
        { left + static_cast<float> (handles.end), bottom },
    } };

    g.setColour (envelopeColour);
    for (size_t i = 0; i + 1 < points.size(); ++i)
        g.drawLine ({ points[i], points[i + 1] });
    for (const auto& point : points)
        g.fillEllipse (juce::Rectangle<float> (dotDiameter, dotDiameter).withCentre (point));

    // The point of the property being edited; the sustain level belongs to both of its points.
    std::vector<size_t> marked;
    // Property numbers do not follow the point order: property 1 is the end, which is point 4, and
    // property 2 is the attack, which is point 1.
    switch (selectedProperty)
    {
        case 0: marked = { 0 }; break;
        case 1: marked = { 4 }; break;
        case 2: marked = { 1 }; break;
        case 3: marked = { 2 }; break;
        case 4: marked = { 2, 3 }; break;
        case 5: marked = { 3 }; break;
        default: break;
    }
    g.setColour (juce::Colour (0xffff0000));
    // The smaller red dot lies on the one already drawn, so a ring of envelopeColour stays visible
    // around it.
    for (const auto i : marked)
        g.fillEllipse (juce::Rectangle<float> (selectedDiameter, selectedDiameter).withCentre (points[i]));
}

//==============================================================================
void PadTimeline::renderAlternateWaveformImage()
{
    // Under renderLock (the base's paint), which also guards the sequence.
    if (sequence == nullptr || sequence->events.empty() || ! (sequence->length > 0.0))
    {
        // Dropping the image keeps the picture of an earlier sequence from staying behind.
        // Returning here also spares renderSequence a division by a zero length or by zero lanes.
        extraImage = {};
        return;
    }
    const auto inner = getInnerArea();
    extraImage = renderSequence (*sequence, 2 * inner.getWidth(), 2 * inner.getHeight());
}

juce::Image PadTimeline::renderSequence (const Sequence& shown, int width, int height) const
{
    if (width <= 0 || height <= 0)
        return {};
    juce::Image image (juce::Image::ARGB, width, height, true);

    auto events = shown.events;
    // The sort works on a copy, since the sequence is const. It is stable so that events of the
    // same tick keep their order; swapping a release and a press there would change which bar gets
    // closed.
    std::stable_sort (events.begin(), events.end(), [] (const SequenceEvent& x, const SequenceEvent& y) { return x.time < y.time; });
    std::map<int, std::vector<Bar>> lanes;
    const SequenceEvent* previous = nullptr;
    for (const auto& event : events)
    {
        // Compares with the event directly before, whatever its pad. Press 1, press 1 drops the
        // second, but press 1, press 2, press 1 does not and reaches the open case below.
        const bool repeated = previous != nullptr && previous->release == event.release && previous->padIndex == event.padIndex;
        previous = &event;
        if (repeated)
            continue;
        auto& bars = lanes[event.padIndex];
        const bool open = ! bars.empty() && bars.back().end < 0.0;
        if (event.isPress())
        {
            // A further press on an open bar moves its start: presses at 0 and 20 with another
            // pad's event between them, then a release at 30, give one bar from 20 to 30.
            if (open)
                bars.back().start = event.time;
            else
                bars.push_back ({ event.time, -1.0 });
        }
        else if (open)
        {
            bars.back().end = event.time;
        }
    }

    const int laneCount = static_cast<int> (lanes.size());
    // One gap is counted per lane. Ten lanes in a height of 100 get (100 - 40) / 10 = 6; four
    // lanes in 200 would get 46 and are held to 20.
    const int laneHeight = std::min (maxLaneHeight, roundHalfEven (static_cast<double> (height - laneGap * laneCount) / laneCount));
    // With too many lanes for the height, the image stays fully transparent: 20 lanes in 80 leave
    // nothing after the gaps.
    if (laneHeight <= 0)
        return image;

    PadSession* session = owner != nullptr ? &owner->getSession() : nullptr;
    juce::Graphics g (image);
    int y = 0;
    // The map runs in ascending pad index, so the lowest index gets the top lane.
    for (const auto& [padIndex, bars] : lanes)
    {
        g.setColour (session != nullptr ? laneColour (*session, padIndex) : juce::Colours::white);
        for (const auto& bar : bars)
        {
            // A note without a release has no end to draw to and is left out.
            if (bar.end < 0.0)
                continue;
            // Ticks become pixels by the sequence length: in a width of 800, ticks 96 to 192 of
            // 384 span 200 to 400. Rounding both ends, rather than the width, lets bars that share
            // a tick meet exactly.
            const auto x1 = roundHalfEven (bar.start * width / shown.length);
            const auto x2 = roundHalfEven (bar.end * width / shown.length);
            g.fillRoundedRectangle (juce::Rectangle<int> (x1, y, x2 - x1, laneHeight).toFloat(), static_cast<float> (laneHeight) * 0.25f);
        }
        y += laneHeight + laneGap;
    }
    return image;
}

juce::Colour PadTimeline::laneColour (PadSession& session, int padIndex) const
{
    // Drum pad n stands in drum column n / N, row n % N, after the loop grid's columns.
    const int n = session.getFeatures().getGridSize();
    // With a grid size of 8, padIndex 19 is looked up in column 8 + 2 = 10, row 3.
    auto* pad = session.findPad (n + padIndex / n, padIndex % n);
    if (pad == nullptr)
        return juce::Colours::white;
    // A negative channel means there is no mixer column to take the colour from, so the drum
    // column's default is used.
    const int channel = session.getMixerChannelOfPad (*pad);
    const int colourId = channel >= 0 ? session.getColumnColorId (channel) : samples::SamplePackColumn::defaultColorIdForColumn (padIndex / n);
    if (colourId < 0 || colourId >= samples::Collection::paletteSize)
        return juce::Colours::white;
    return samples::Collection::getPaletteColour (colourId);
}
} // namespace quelbrane_engine
