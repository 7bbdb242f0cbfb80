#pragma once

#include "foundation/core/TimerSource.h"
#include "skin/core/LayoutComponent.h"

namespace sorvane
{
/** Scrolls a layout component's viewport towards a target at an even pace, one axis or
    both at once, each with the script to run when it arrives. Made by the component on its
    first animated scroll and deleted with it.

    Time: the timer source in force when it is made, so tests step it by hand. Each tick
    adds the time since the previous tick (the first adds nothing) and moves the view to
    start + (target - start) * elapsed / duration, truncated toward zero.

    Threads: message thread only. */
class LayoutComponent::ViewportScroller : private core::PumpedTimer
{
public:
    /** 60 steps a second. */
    static constexpr int tickIntervalMs = 1000 / 60;

    explicit ViewportScroller (LayoutComponent& owner);
    ~ViewportScroller() override;

    /** Starts (or restarts) the axis from its current view position. */
    void start (bool horizontal, int target, int durationMs, const juce::String& endScript);
    /** The axis is moving. */
    bool isScrolling (bool horizontal) const noexcept { return axes[horizontal ? 0 : 1].running; }

private:
    struct Axis
    {
        bool running = false;
        int start = 0, target = 0;
        double durationMs = 0.0, elapsedMs = 0.0, lastTickMs = -1.0;
        juce::String endScript;
    };

    void timerCallback() override;
    /** Moves the axis one step; true when it has arrived. */
    bool step (bool horizontal, double nowMs);

    LayoutComponent& owner;
    Axis axes[2];
};
} // namespace sorvane
