#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace skin_widgets_test
{
/** Counts the whole-component repaints of the component it is installed in: JUCE tells a
    component's cached image of every repaint, with or without a window. */
class RepaintCount final : public juce::CachedComponentImage
{
public:
    explicit RepaintCount (int& countToRaise) : count (countToRaise) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++count;
        return false;
    }
    bool invalidate (const juce::Rectangle<int>&) override { return false; }
    void releaseResources() override {}

private:
    int& count;
};
} // namespace skin_widgets_test
