/*
 * Draws a chip's recent values as a stepped trace that scrolls left. Once repainting is started, a
 * timer asks for a repaint, and each paint copies the chip's samples into a member buffer before
 * handing them to the static drawing routine with the chip's own time. That routine depends on
 * nothing but its arguments.
 */
#include "mapping/chips/HistoryComponent.h"

#include <limits>

namespace mapped
{
namespace
{
constexpr float historyMargin = 5.0f;

// Age 0 lands on the right edge and the full window on the left margin: age 250 in a width of 200
// gives 0.75 * 200 + 5 = 155.
float historyX (int64_t age, float width)
{
    return (1.0f - (float) age / (float) NormalHistoryChip::windowMs) * width + historyMargin;
}
} // namespace

HistoryComponent::HistoryComponent (NormalHistoryChip& chipToShow) : chip (&chipToShow) {}

HistoryComponent::~HistoryComponent()
{
    stopTimer();
}

void HistoryComponent::startRepainting()
{
    startTimer (1);
}

void HistoryComponent::timerCallback()
{
    repaint();
}

void HistoryComponent::paint (juce::Graphics& g)
{
    // Copied first, so drawing reads a history no other thread changes.
    chip->copyHistory (samples);
    paintHistory (g, getWidth(), getHeight(), samples, chip->getCurrentTime());
}

void HistoryComponent::paintHistory (juce::Graphics& g, int width, int height, const std::vector<NormalHistoryChip::Sample>& samples, int64_t now)
{
    const auto w = (float) juce::jmax (0, width - 10);
    const auto h = (float) juce::jmax (0, height - 10);
    const auto m = historyMargin;

    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::green);
    g.setOpacity (0.4f);

    const float dashes[] = { 1.0f, 4.0f };
    // The bound 0.99 leaves nine lines each way, whatever rounding error the repeated additions
    // gather.
    for (float t = 0.1f; t < 0.99f; t += 0.1f)
    {
        g.drawDashedLine ({ m, h * t + m, w + m, h * t + m }, dashes, 2, 1.0f);
        g.drawDashedLine ({ w * t + m, h + m, w * t + m, m }, dashes, 2, 1.0f);
    }

    g.drawLine (m, h + m, w + m, h + m);
    g.drawLine (m, h + m, m, m);

    if (samples.size() < 2)
        return;

    juce::Path trace;
    trace.startNewSubPath (w + m, (1.0f - samples.back().value) * h + m);

    // Walks from newest to oldest, so each value spans from the next newer sample's age to its
    // own. With w = 100, ages 200 and 600 give steps from x 105 to 85, then 85 to 45.
    int64_t previousAge = 0;
    for (auto sample = samples.rbegin(); sample != samples.rend(); ++sample)
    {
        auto age = now - sample->time;
        const bool isOldest = age > NormalHistoryChip::windowMs || age < std::numeric_limits<int32_t>::min();
        // Ends the last step exactly at the left margin.
        if (isOldest)
            age = NormalHistoryChip::windowMs;

        const auto y = (1.0f - sample->value) * h + m;
        trace.lineTo (historyX (previousAge, w), y);
        trace.lineTo (historyX (age, w), y);
        previousAge = age;

        if (isOldest)
            break;
    }

    g.setOpacity (1.0f);
    g.strokePath (trace, juce::PathStrokeType (1.0f));
}
} // namespace mapped
