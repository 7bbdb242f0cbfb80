/*
 * Routes control commands and queries by family and instance to registered objects, and lets a
 * closing or changing thread wait until other threads have left. Entry points other than
 * registration, closing and exact lookup first construct a `Pass`; without one they answer false
 * or 0. Commands then run through `dispatch`, which fans out, hits one object or resolves the
 * focused pad, while description and enabled queries pick a single target through `resolveQuery`.
 * Objects are added before commands can reach them, and `close` must come before they are deleted.
 */
#include "engine/session/DeviceMapper.h"

#include <chrono>
#include <thread>

namespace quelbrane_engine
{
namespace
{
constexpr std::uint8_t deviceMapperFocusedPadFamily = 5;

// Dispatches of this thread now inside some device mapper (nested ones included): the
// depth guard, and what `close` must not wait for when it is called from inside one.
thread_local int deviceMapperDispatchDepth = 0;

bool isControlSpace (const control::ControlAddress& address) noexcept
{
    return address.getSpace() == control::ControlAddress::Control;
}

// Works on copies, so during a fan-out each target's command starts from the caller's unchanged
// one and differs from it only in the instance.
control::ControlCommand withInstance (const control::ControlCommand& command, std::uint8_t instance)
{
    auto address = command.getAddress();
    address.setInstance (control::ControlInstance (instance));
    auto copy = command;
    copy.setAddress (address);
    return copy;
}
} // namespace

/** One dispatch inside the gate. The in-flight count is raised before the closed flag is
    read, and `drainOthers` sets the flag before it reads the count (all sequentially
    consistent), so either the dispatch sees the gate closed or the closer sees it inside
    and waits for it. Entering also counts the thread's depth. */
class DeviceMapper::Pass
{
public:
    explicit Pass (DeviceMapper& owner) : mapper (owner)
    {
        // Tested before anything is counted, so a refused pass has nothing to undo. The depth
        // belongs to the thread, so long chains on one thread do not use up another's allowance.
        if (deviceMapperDispatchDepth >= control::Controlled::chainLimit)
            return;
        mapper.inFlight.fetch_add (1);
        if (mapper.closed.load() || mapper.changing.load())
        {
            // Taken back at once, otherwise a refused dispatch would keep `drainOthers` waiting
            // for work that never starts.
            mapper.inFlight.fetch_sub (1);
            return;
        }
        ++deviceMapperDispatchDepth;
        entered = true;
    }

    ~Pass()
    {
        if (! entered)
            return;
        --deviceMapperDispatchDepth;
        // Must stay the last access to the mapper: once the count drops, a waiting closer may
        // return and the teardown go on.
        mapper.inFlight.fetch_sub (1);
    }

    explicit operator bool() const noexcept { return entered; }

private:
    DeviceMapper& mapper;
    // True only when both counters were raised, so the destructor lowers exactly what the
    // constructor raised.
    bool entered = false;

    JUCE_DECLARE_NON_COPYABLE (Pass)
};

DeviceMapper::DeviceMapper (const std::atomic<int>& gridViewIndex) : gridView (gridViewIndex)
{
}

DeviceMapper::~DeviceMapper()
{
    close();
}

void DeviceMapper::addControlled (control::Controllable& controllable, std::uint8_t family, std::uint8_t instance)
{
    // Objects join while the session is built; one that joins after the session became
    // the centre's root (the plug-in's MIDI device) must not change a map another
    // thread is reading, so the gate closes around the change.
    changing.store (true);
    // Until `changing` is cleared, new dispatches are answered false rather than queued, including
    // nested ones of a thread that is already inside.
    drainOthers();
    entries.push_back ({ &controllable, family, instance });
    // After a repeated family and instance, commands reach only the newer object, while the older
    // one still counts in the control listing, which walks `entries`.
    families[family][instance] = &controllable;
    if (auto* controlled = dynamic_cast<control::Controlled*> (&controllable))
        controlled->setNextControllable (this);
    changing.store (false);
}

bool DeviceMapper::close()
{
    // Nothing sets this flag back, so closing is final; a second call, such as the destructor's,
    // merely drains again.
    closed.store (true);
    return drainOthers();
}

bool DeviceMapper::drainOthers()
{
    // A dispatch of this very thread (a control that tears the session down) cannot
    // leave while we wait: only the others are waited for.
    const int own = deviceMapperDispatchDepth;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (drainTimeoutMs);
    // With this thread two dispatches deep and one other thread inside, the count is 3 and the
    // loop waits; at 2 only its own are left and it returns true.
    while (inFlight.load() > own)
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
    return true;
}

// Takes no pass, so it still answers after `close`; it relies on running on the same thread as
// `addControlled`. Sentinel instances are not resolved here.
control::Controllable* DeviceMapper::getControlled (std::uint8_t family, std::uint8_t instance) const
{
    const auto f = families.find (family);
    if (f == families.end())
        return nullptr;
    const auto i = f->second.find (instance);
    return i != f->second.end() ? i->second : nullptr;
}

std::uint8_t DeviceMapper::currentFocusedPadInstance() const noexcept
{
    // Only index 1 gives instance 2; every other value falls back to instance 1.
    return gridView.load() == 1 ? std::uint8_t (2) : std::uint8_t (1);
}

// The pointer leads into the live map, so callers hold a pass for as long as they use it.
const DeviceMapper::Instances* DeviceMapper::findFamily (const control::ControlAddress& address) const
{
    const auto f = families.find (address.getFamily().getValue());
    return f != families.end() ? &f->second : nullptr;
}

//==============================================================================
int DeviceMapper::getNumControls()
{
    const Pass pass (*this);
    if (! pass)
        return 0;

    int count = 0;
    for (const auto& entry : entries)
        count += entry.controllable->getNumControls();
    return count;
}

bool DeviceMapper::getControlDescription (int index, control::ControlDescription& description)
{
    const Pass pass (*this);
    // A negative index would otherwise pass the `index < count` test and be handed to the first
    // object.
    if (! pass || index < 0)
        return false;

    for (const auto& entry : entries)
    {
        const int count = entry.controllable->getNumControls();
        if (index < count)
            return entry.controllable->getControlDescription (index, description);
        // The index runs through the entries in the order they were added: with 3 and 5 controls,
        // index 4 becomes 1 in the second object.
        index -= count;
    }
    return false;
}

template <typename Operation>
bool DeviceMapper::dispatch (const control::ControlCommand& command, Operation&& operation, bool viaMapperPerform,
                             const control::Modifiers& modifiers)
{
    const Pass pass (*this);
    if (! pass)
        return false;

    const auto& address = command.getAddress();
    if (! isControlSpace (address))
        return false;

    const auto* instances = findFamily (address);
    if (instances == nullptr)
        return false;

    const auto instance = address.getInstance();
    if (instance.isAny())
    {
        // Each target's own answer is dropped, so one refusal does not stop the rest; true means
        // the family has members, not that one of them accepted.
        for (const auto& [number, target] : *instances)
            operation (*target, withInstance (command, number));
        return ! instances->empty();
    }

    if (const auto found = instances->find (instance.getValue()); found != instances->end())
        return operation (*found->second, command);

    if (instance.isCurrent() && address.getFamily().getValue() == deviceMapperFocusedPadFamily)
    {
        const auto resolved = withInstance (command, currentFocusedPadInstance());
        // Goes back through the public method and so takes a second pass, one level deeper. The
        // instance is now 1 or 2, so this branch cannot be taken again; if that pad is not
        // registered, the answer is false.
        return viaMapperPerform ? performAction (resolved, modifiers) : handleAction (resolved, modifiers);
    }

    return false;
}

bool DeviceMapper::performAction (const control::ControlCommand& command, const control::Modifiers& modifiers)
{
    return dispatch (
        command, [&modifiers] (control::Controllable& target, const control::ControlCommand& own) { return target.performAction (own, modifiers); },
        true, modifiers);
}

bool DeviceMapper::handleAction (const control::ControlCommand& command, const control::Modifiers& modifiers)
{
    return dispatch (
        command, [&modifiers] (control::Controllable& target, const control::ControlCommand& own) { return target.handleAction (own, modifiers); },
        false, modifiers);
}

control::Controllable* DeviceMapper::resolveQuery (const control::ControlAddress& address, control::ControlAddress& resolved,
                                                   bool anyInstanceToLowest) const
{
    const auto* instances = findFamily (address);
    if (instances == nullptr || instances->empty())
        return nullptr;

    // Written before a target is known, so `resolved` means something only when the returned
    // pointer is not null.
    resolved = address;
    if (const auto found = instances->find (address.getInstance().getValue()); found != instances->end())
        return found->second;

    if (address.getInstance().isCurrent() && address.getFamily().getValue() == deviceMapperFocusedPadFamily)
    {
        resolved.setInstance (control::ControlInstance (currentFocusedPadInstance()));
        const auto found = instances->find (resolved.getInstance().getValue());
        return found != instances->end() ? found->second : nullptr;
    }

    if (! anyInstanceToLowest && ! address.getInstance().isAny())
        return nullptr;
    // The map is ordered by instance, so its first element is the lowest one.
    resolved.setInstance (control::ControlInstance (instances->begin()->first));
    return instances->begin()->second;
}

bool DeviceMapper::findControlDescription (const control::ControlAddress& address, control::ControlDescription& description)
{
    const Pass pass (*this);
    if (! pass || ! isControlSpace (address))
        return false;

    control::ControlAddress resolved;
    // With instances 1 and 2 registered, asking about instance 7 describes instance 1.
    auto* target = resolveQuery (address, resolved, true);
    return target != nullptr && target->findControlDescription (resolved, description);
}

bool DeviceMapper::getControlValue (const control::ControlAddress& address, control::ControlValue& value)
{
    const Pass pass (*this);
    // A value is read from one exact object, so there is no fallback to the lowest instance or the
    // focused pad as in the other queries.
    if (! pass || ! isControlSpace (address) || address.hasWildcard())
        return false;

    const auto* instances = findFamily (address);
    if (instances == nullptr)
        return false;
    const auto found = instances->find (address.getInstance().getValue());
    return found != instances->end() && found->second->getControlValue (address, value);
}

bool DeviceMapper::isEnabled (const control::ControlAddress& address)
{
    const Pass pass (*this);
    if (! pass || ! isControlSpace (address))
        return false;

    // Only the instance may be a sentinel here; it resolves as for a description.
    auto withoutInstance = address;
    withoutInstance.setInstance (control::ControlInstance (1));
    if (withoutInstance.hasWildcard())
        return false;

    control::ControlAddress resolved;
    // Passing false makes an unregistered instance such as 7 count as disabled, instead of
    // borrowing the lowest instance's answer.
    auto* target = resolveQuery (address, resolved, false);
    return target != nullptr && target->isEnabled (resolved);
}
} // namespace quelbrane_engine
