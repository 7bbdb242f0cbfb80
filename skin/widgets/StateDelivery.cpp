#include "skin/widgets/StateDelivery.h"

namespace sorvane
{
StateDelivery::~StateDelivery()
{
    cancelPendingUpdate();
}

void StateDelivery::post (juce::Component& widget, Apply apply, const control::ControlAddress& address,
                          const control::ControlValue& value)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        waiting.push_back ({ juce::Component::SafePointer<juce::Component> (&widget), apply, address, value });
    }
    // Posts a message only while none is pending: the update takes whatever waits by then.
    triggerAsyncUpdate();
}

int StateDelivery::getNumWaiting() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return (int) waiting.size();
}

void StateDelivery::handleAsyncUpdate()
{
    // Taken out whole, so that a state applied may post again or run a nested message loop
    // that delivers what came meanwhile.
    std::vector<Posted> batch;
    {
        const std::lock_guard<std::mutex> guard (lock);
        batch.swap (waiting);
    }

    // A state applied may delete any widget, its own included: each is looked up again.
    for (const auto& posted : batch)
        if (auto* widget = posted.widget.getComponent())
            posted.apply (*widget, posted.address, posted.value);

    // The emptied batch goes back as the queue, when nothing came meanwhile, so that the
    // next burst fills memory it already has.
    batch.clear();
    const std::lock_guard<std::mutex> guard (lock);
    if (waiting.empty())
        waiting.swap (batch);
}
} // namespace sorvane
