#pragma once

#include "control/addresses/ControlAddress.h"
#include "control/values/ControlValue.h"
#include "foundation/core/Singleton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>
#include <vector>

namespace sorvane
{
/** Carries the control states that other threads give widgets to the message thread, many
    in one message: a state waits in one queue with a weak reference to its widget, and one
    asynchronous update hands every waiting state to its widget, in the order they came. A
    page of widgets fed by the control centre then costs the message thread one message a
    burst rather than one a state.

        bool Meter::setControlState (const control::ControlAddress& a, const control::ControlValue& v)
        {
            if (! juce::MessageManager::existsAndIsCurrentThread())
            {
                StateDelivery::getInstance().post (*this, &Meter::applyPosted, a, v);
                return true;
            }
            ...
        }

    Threads: `post` from any thread; the states are applied on the message thread. A widget
    deleted before its states are applied is skipped. The weak reference is made by the
    posting thread, so the widget's weak-reference anchor must exist before (see
    `TimedRepainter::prepareForRequests`), and the caller keeps the widget alive while its
    call lasts. Made on first use; states still waiting when it is deleted are dropped. */
class StateDelivery : private juce::AsyncUpdater, public core::Singleton<StateDelivery>
{
public:
    /** Applies a state on the message thread to the widget it was posted for. */
    using Apply = void (*) (juce::Component& widget, const control::ControlAddress& address, const control::ControlValue& value);

    StateDelivery() = default;
    ~StateDelivery() override;

    /** Any thread: queues the state for the widget; `apply` gets it on the message thread. */
    void post (juce::Component& widget, Apply apply, const control::ControlAddress& address, const control::ControlValue& value);

    /** How many states wait. Any thread. */
    int getNumWaiting() const;

private:
    struct Posted
    {
        juce::Component::SafePointer<juce::Component> widget;
        Apply apply;
        control::ControlAddress address;
        control::ControlValue value;
    };

    void handleAsyncUpdate() override;

    // Posting threads -> message thread: `waiting` is filled under the lock and taken out
    // whole by the message thread under it, which applies the states outside the lock, so a
    // widget may post or be deleted meanwhile.
    mutable std::mutex lock;
    std::vector<Posted> waiting;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateDelivery)
};
} // namespace sorvane
