#pragma once

#include "foundation/core/TimerSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace sorvane
{
/** Moves, sizes and fades components over a fixed time, at an even pace, for the layout
    pass: a component animated again starts from where it is now towards its new target;
    a finished or cancelled animation leaves the component exactly at its target (a fade
    out ends with the component hidden).

    Time comes from the timer source in force when the animator is made (see
    `core::TimerSource`), so tests drive it with a manual source instead of waiting.
    Components are held weakly: one deleted while it moves is simply dropped.

        LayoutAnimator animator;
        animator.animateBounds (button, { 10, 10, 80, 24 });
        animator.fade (panel, false);
        animator.finishAll();   // everything jumps to its target

    Threads: message thread only (the timer source calls back there). */
class LayoutAnimator : private core::PumpedTimer
{
public:
    static constexpr double durationMs = 300.0;
    /** The frame period while something moves. */
    static constexpr int frameIntervalMs = 15;

    LayoutAnimator();
    ~LayoutAnimator() override;

    /** Moves the component to the rectangle, its alpha going to 1. */
    void animateBounds (juce::Component& component, juce::Rectangle<int> target);
    /** Fades the component in (made visible at alpha 0 first when hidden) or out (hidden
        once transparent); its bounds animation, when one runs, goes on. */
    void fade (juce::Component& component, bool fadeIn);

    /** The clock animations run on, in milliseconds. */
    double getClockMs() const { return getMillisecondCounterHiRes(); }

    bool isAnimating (const juce::Component& component) const;
    int getNumAnimating() const noexcept { return (int) tasks.size(); }
    /** The rectangle a running animation moves the component to; its bounds otherwise. */
    juce::Rectangle<int> getTargetBounds (const juce::Component& component) const;

    /** Ends the component's animation at its target; with recurse also those of every
        component inside it. */
    void finish (const juce::Component& component, bool recurse);
    void finishAll();

private:
    struct Task
    {
        juce::Component::SafePointer<juce::Component> component;
        double startMs = 0.0;
        bool movesBounds = false;
        juce::Rectangle<int> startBounds, targetBounds;
        float startAlpha = 1.0f, targetAlpha = 1.0f;
        bool hideAtEnd = false;
    };

    Task& taskFor (juce::Component& component);
    void restart (Task& task);
    /** Applies the state at `now`; true when the task is over. */
    static bool apply (Task& task, double now);
    static void complete (Task& task);
    void timerCallback() override;

    std::vector<Task> tasks;

    JUCE_DECLARE_NON_COPYABLE (LayoutAnimator)
};
} // namespace sorvane
