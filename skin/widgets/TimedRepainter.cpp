#include "skin/widgets/TimedRepainter.h"

#include <algorithm>
#include <utility>

namespace sorvane
{
namespace
{
class RealTimePacing final : public TimedRepainter::Pacing
{
public:
    void wait (int milliseconds) override { event.wait (milliseconds); }
    void wake() override { event.signal(); }

private:
    juce::WaitableEvent event;
};
} // namespace

TimedRepainter::TimedRepainter() : TimedRepainter (std::make_unique<RealTimePacing>())
{
}

TimedRepainter::TimedRepainter (std::unique_ptr<Pacing> pacingToUse)
    : juce::Thread ("TimedRepainter"), pacing (std::move (pacingToUse))
{
}

TimedRepainter::~TimedRepainter()
{
    // The batching thread only ever blocks in the pacing's wait, which `wake` ends (also
    // when it comes before the wait), so it leaves its loop at once.
    signalThreadShouldExit();
    pacing->wake();
    waitForThreadToExit (-1);
    cancelPendingUpdate();
}

void TimedRepainter::prepareForRequests (juce::Component& component)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The anchor outlives this reference: the component keeps it until it is deleted.
    const juce::Component::SafePointer<juce::Component> anchor (&component);
}

void TimedRepainter::requestRepaint (juce::Component& component, bool deferred)
{
    if (! deferred && juce::MessageManager::existsAndIsCurrentThread())
    {
        component.repaint();
        return;
    }

    // Requesting thread -> batching thread: the component enters the collecting set under
    // the lock as a weak reference, so the message thread later finds it gone rather than
    // repainting a deleted component. Keyed by address so it is held once; an entry left
    // by a deleted component at the same address is replaced by this live one.
    const juce::Component::SafePointer<juce::Component> weak (&component);
    bool startNow = false;
    {
        const std::lock_guard<std::mutex> guard (lock);
        sets[(size_t) (1 - current)][reinterpret_cast<std::uintptr_t> (&component)] = weak;
        startNow = ! std::exchange (threadStarted, true);
    }

    if (startNow)
        startThread();
}

int TimedRepainter::getNumWaiting() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return (int) sets[(size_t) (1 - current)].size();
}

int TimedRepainter::waitBeforeNextSwitch (juce::uint32 now, juce::uint32& deadline)
{
    // Measured from the last deadline, not from the last wait's start: a wait measured from
    // there would count the whole period as lateness and make every other switch follow the
    // one before after the shortest wait.
    deadline += (juce::uint32) batchPeriodMs;
    const auto wait = (int) (deadline - now);
    if (wait >= shortestWaitMs)
        return wait;

    // Later than the period allows: the schedule starts again from now, rather than
    // catching up with switches in a rush.
    deadline = now + (juce::uint32) shortestWaitMs;
    return shortestWaitMs;
}

void TimedRepainter::run()
{
    auto deadline = juce::Time::getMillisecondCounter();

    while (! threadShouldExit() && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        if (! pending.load (std::memory_order_acquire))
            switchSets();

        pacing->wait (waitBeforeNextSwitch (juce::Time::getMillisecondCounter(), deadline));
    }
}

void TimedRepainter::switchSets()
{
    bool anyWaiting = false;
    {
        const std::lock_guard<std::mutex> guard (lock);
        current = 1 - current;
        anyWaiting = ! sets[(size_t) current].empty();
    }

    // Batching thread -> message thread: the set just switched out is handed over whole;
    // the batching thread touches neither it nor `current` until `pending` is cleared.
    if (anyWaiting)
    {
        pending.store (true, std::memory_order_release);
        triggerAsyncUpdate();
    }
}

void TimedRepainter::repaintTogether (const WeakSet& components)
{
    // What juce::Component::repaint does for a visible, untransformed child, with the areas
    // of the siblings gathered first: the window is then told of a few merged rectangles
    // (a row or a grid of pads is one) instead of one per widget, and paints and sends each
    // of them once. Nothing here runs code of the widgets but their cached images'
    // invalidation, which deletes no component, so the parents stay valid meanwhile.
    std::map<juce::Component*, juce::RectangleList<int>> areasByParent;
    for (const auto& [address, weak] : components)
    {
        auto* component = weak.getComponent();
        if (component == nullptr || ! component->isVisible())
            continue;

        auto* parent = component->getParentComponent();
        if (parent == nullptr || component->isOnDesktop() || component->isTransformed())
        {
            component->repaint();
            continue;
        }

        if (auto* cache = component->getCachedComponentImage(); cache != nullptr && ! cache->invalidateAll())
            continue;
        areasByParent[parent].add (component->getBoundsInParent());
    }

    for (auto& [parent, areas] : areasByParent)
    {
        areas.consolidate();
        for (const auto& area : areas)
            parent->repaint (area);
    }
}

void TimedRepainter::handleAsyncUpdate()
{
    // `current` is read under the lock: the batching thread wrote it there, and does not
    // change it while `pending` is set.
    size_t repainting = 0;
    {
        const std::lock_guard<std::mutex> guard (lock);
        repainting = (size_t) current;
    }

    repaintTogether (sets[repainting]);

    // Message thread -> batching thread: the set is empty again before `pending` is
    // cleared, so the next switch makes it the collecting set.
    sets[repainting].clear();
    pending.store (false, std::memory_order_release);
}
} // namespace sorvane
