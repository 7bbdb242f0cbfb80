#pragma once

#include "mapping/chips/NormalHistoryChip.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mapped
{
/** The oscilloscope view of a `NormalHistoryChip`: the last second of its values,
    newest at the right edge, 0 at the bottom and 1 at the top, over a dashed
    grid, inside a 5-pixel margin. Each value is drawn as a horizontal step from
    its arrival to the next newer sample.

    Keeps its chip alive. Message thread only, as every component. */
class HistoryComponent : public juce::Component, private juce::Timer
{
public:
    explicit HistoryComponent (NormalHistoryChip& chip);
    ~HistoryComponent() override;

    /** Repaints every millisecond, so the trace scrolls while no value arrives. */
    void startRepainting();

    void paint (juce::Graphics& g) override;

    /** Draws samples (oldest first) as they look at time `now`, in a view of the
        given size. */
    static void paintHistory (juce::Graphics& g, int width, int height, const std::vector<NormalHistoryChip::Sample>& samples, int64_t now);

private:
    void timerCallback() override;

    core::Ref<NormalHistoryChip> chip;
    std::vector<NormalHistoryChip::Sample> samples;
};
} // namespace mapped
