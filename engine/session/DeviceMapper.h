#pragma once

#include "control/controlled/Controlled.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

namespace quelbrane_engine
{
/** Routes engine control traffic ("ctl" space) from the session to the engine objects.

    Every engine controllable (the session itself, mixer channels, pads, pad lines, the
    focused and preview pads, effect slots, the beat clock controller, the pack library,
    the recorder, control learning) is added under its family byte and instance byte. A
    command is handed on unchanged to the object of its family and instance; instance
    0xFF reaches every instance of the family (each with its own instance byte filled
    in), and 0xFE, the current instance, is resolved for family 5 only, to the shown grid
    (1 loop, 2 drum). What the mapper does not own goes on to its own next controllable,
    the main editor. The mapper owns none of the objects.

    Owned (embedded) by the session, which outlives every object added here.

    Threads:
    - `addControlled` and `close` run on the message thread, while the session is built
      and before it is torn down.
    - Commands and queries come from any thread that performs control commands (message,
      MIDI input, remote, plug-in host). They take no lock: each one passes a gate (an
      atomic in-flight count and a closed flag, both sequentially consistent) and reads
      the maps inside it. `addControlled` and `close` close the gate and wait until no
      dispatch of another thread is inside before they change the maps or return, so a
      reader never sees a map being changed, and after `close` no object is reached any
      more (the session then deletes them). A dispatch that meets a closed gate answers
      false.
    - Dispatch depth is counted per thread; a command passed round more than
      `control::Controlled::chainLimit` times through the mapper (objects that forward
      back to it) is refused with false instead of recursing without end. */
class DeviceMapper : public control::Controlled
{
public:
    /** How long `close` and `addControlled` wait for dispatches of other threads. */
    static constexpr int drainTimeoutMs = 2000;

    /** gridViewIndex: the session's shown grid (0 loop, 1 drum); read on the dispatching
        thread, so it must outlive the mapper. */
    explicit DeviceMapper (const std::atomic<int>& gridViewIndex);
    ~DeviceMapper() override;

    /** Appends the entry (registering a (family, instance) again replaces the map's
        pointer but keeps both entries), makes the mapper the next controllable of a
        `control::Controlled`, and maps family/instance to it. Message thread. */
    void addControlled (control::Controllable& controllable, std::uint8_t family, std::uint8_t instance);

    /** Refuses every later dispatch and waits (at most drainTimeoutMs) until no other
        thread's dispatch is inside; answers whether they all left in time. Message thread,
        first step of the session's teardown. */
    bool close();
    bool isClosed() const noexcept { return closed.load(); }

    /** The object at exactly (family, instance); null when none. Message thread. */
    control::Controllable* getControlled (std::uint8_t family, std::uint8_t instance) const;
    /** How many entries were added (duplicates counted). Message thread. */
    int getNumEntries() const noexcept { return static_cast<int> (entries.size()); }

    int getNumControls() override;
    bool getControlDescription (int index, control::ControlDescription& description) override;
    bool performAction (const control::ControlCommand& command, const control::Modifiers& modifiers) override;
    bool handleAction (const control::ControlCommand& command, const control::Modifiers& modifiers) override;
    bool findControlDescription (const control::ControlAddress& address, control::ControlDescription& description) override;
    bool getControlValue (const control::ControlAddress& address, control::ControlValue& value) override;
    /** Sentinel-free addresses: the target's answer (false when the instance is not
        registered). Instance 0xFF asks the family's lowest instance and 0xFE in family 5
        the shown grid's focused pad, as the description lookup does: the control chain asks this before it hands a command
        on, and without it no 0xFF or 0xFE command could ever fan out. */
    bool isEnabled (const control::ControlAddress& address) override;

private:
    struct Entry
    {
        control::Controllable* controllable;
        std::uint8_t family;
        std::uint8_t instance;
    };

    using Instances = std::map<std::uint8_t, control::Controllable*>;

    class Pass;

    template <typename Operation>
    bool dispatch (const control::ControlCommand& command, Operation&& operation, bool viaMapperPerform,
                   const control::Modifiers& modifiers);
    const Instances* findFamily (const control::ControlAddress& address) const;
    /** The focused-pad instance the current instance stands for (1 or 2). */
    std::uint8_t currentFocusedPadInstance() const noexcept;
    /** The target a description or enabled query about address goes to, with the
        address as that target knows it; null when none. 0xFF goes to the family's lowest
        instance, 0xFE in family 5 to the shown grid's; another unregistered instance goes
        to the lowest one only with anyInstanceToLowest. */
    control::Controllable* resolveQuery (const control::ControlAddress& address, control::ControlAddress& resolved,
                                         bool anyInstanceToLowest) const;
    bool drainOthers();

    std::map<std::uint8_t, Instances> families;
    std::vector<Entry> entries;
    const std::atomic<int>& gridView;

    std::atomic<bool> closed { false };
    std::atomic<bool> changing { false };
    std::atomic<int> inFlight { 0 };

    JUCE_DECLARE_NON_COPYABLE (DeviceMapper)
};
} // namespace quelbrane_engine
