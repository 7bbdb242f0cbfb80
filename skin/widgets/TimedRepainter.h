#pragma once

#include "foundation/core/Singleton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>

namespace sorvane
{
/** Gathers repaint requests from any thread and carries them out in batches on the
    message thread, about thirty times a second, so that a widget fed by a fast control
    stream is repainted at most once per batch however often it asks.

    Widgets do not call `juce::Component::repaint` themselves but `sorvane::requestRepaint`
    (below), which reaches the one process-wide instance.

    Threads:
    - `requestRepaint` is callable from any thread. On the message thread without deferral
      the component repaints at once; otherwise it joins the collecting set.
    - The batching thread "TimedRepainter" switches the collecting and the repainting set
      every 33 ms on a fixed schedule (a late switch is followed by a shorter wait, so
      the switches keep to about thirty a second) and hands a non-empty repainting set to the message thread, which
      repaints it. It does not switch again until the message thread has finished.

    Lifetimes: the sets hold weak references, so a component deleted before its batch runs
    is skipped. A caller keeps the component alive while its request call lasts. JUCE
    makes a component's weak-reference anchor on the first weak reference, without
    atomics, so before the first request from another thread the anchor must exist:
    `prepareForRequests` makes it on the message thread: call it when a widget is
    installed, before anything on another thread can ask for its repaint. */
class TimedRepainter : private juce::Thread, private juce::AsyncUpdater, public core::Singleton<TimedRepainter>
{
public:
    /** What the batching thread waits on between two switches of its sets. */
    class Pacing
    {
    public:
        virtual ~Pacing() = default;
        /** On the batching thread: returns after about `milliseconds`, or as soon as
            `wake` is called (also when `wake` came first). */
        virtual void wait (int milliseconds) = 0;
        /** Any thread: ends the current or the next wait at once. */
        virtual void wake() = 0;
    };

    /** Switches at the batch period on the real clock. */
    TimedRepainter();
    /** Switches when the given pacing lets it (tests drive batches one by one). */
    explicit TimedRepainter (std::unique_ptr<Pacing> pacing);
    /** Stops the batching thread and drops a batch not yet carried out. Message thread. */
    ~TimedRepainter() override;

    /** The period between two switches of the sets, in milliseconds. */
    static constexpr int batchPeriodMs = 33;
    /** The shortest wait between two switches, however late the last one came. */
    static constexpr int shortestWaitMs = 2;

    /** Any thread. Without deferral on the message thread the component repaints now;
        otherwise it is repainted once by the next batch, however many requests it gets
        meanwhile. Starts the batching thread on the first queued request. */
    void requestRepaint (juce::Component& component, bool deferred);

    /** The batching thread's schedule: given the millisecond counter now and the deadline
        of the switch just made, moves the deadline on one period and answers how long to
        wait for it; at least `shortestWaitMs`, and when the switch came so late that less
        is left, the next deadline is that shortest wait from now. */
    static int waitBeforeNextSwitch (juce::uint32 now, juce::uint32& deadline);

    /** Message thread: makes the component's weak-reference anchor, so that requests for
        it from other threads only read it. */
    static void prepareForRequests (juce::Component& component);

    /** How many components wait in the collecting set. Any thread. */
    int getNumWaiting() const;

private:
    using WeakSet = std::map<std::uintptr_t, juce::Component::SafePointer<juce::Component>>;

    void run() override;
    void handleAsyncUpdate() override;
    void switchSets();
    /** Message thread: repaints the components as `juce::Component::repaint` would, telling
        each parent once of its children's merged areas. */
    void repaintTogether (const WeakSet& components);

    const std::unique_ptr<Pacing> pacing;

    // Guards the collecting set (`sets[1 - current]`), `current` and `threadStarted`. The
    // repainting set (`sets[current]`) belongs to the message thread while `pending` is set.
    mutable std::mutex lock;
    std::array<WeakSet, 2> sets;
    int current = 0;
    bool threadStarted = false;

    // Batching thread -> message thread: set (release) after a switch, before the update is
    // triggered; cleared (release) by the message thread once the repainting set is empty.
    std::atomic<bool> pending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimedRepainter)
};

/** Asks the process-wide `TimedRepainter` to repaint a widget: a widget that is not a
    `juce::Component` is ignored. Any thread; see `TimedRepainter::requestRepaint`. */
template <typename Widget>
void requestRepaint (Widget* widget, bool deferred = false)
{
    static_assert (std::is_polymorphic_v<Widget>, "a widget is found as its component by a run-time cast");

    if (auto* component = dynamic_cast<juce::Component*> (widget))
        TimedRepainter::getInstance().requestRepaint (*component, deferred);
}
} // namespace sorvane
