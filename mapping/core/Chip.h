#pragma once

#include "foundation/core/Notifier.h"
#include "foundation/core/RealtimeChecks.h"
#include "foundation/core/RefCounted.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <vector>

namespace mapping
{
class Chip;
class ChipPin;

/** Told of every propagated change of a pin, before the value goes anywhere else. */
class ChipPinListener
{
public:
    virtual ~ChipPinListener() = default;
    virtual void pinChanged (ChipPin* pin) = 0;
};

/** The lock that keeps a circuit to one thread at a time.

    A circuit is a set of connected chips that one object owns (a controller
    mapping, a learn window, a preset circuit). Chips and pins take no lock
    themselves; instead everything that drives a circuit holds that circuit's
    lock for the whole propagation: event delivery on a MIDI or message thread,
    the timer callbacks of timed chips on the message thread, learn rewiring and
    state feedback. The lock is re-entrant, because a propagation may set further
    pins of the same circuit from inside a chip.

    Every chip starts with a lock of its own; whoever builds a circuit gives all of
    its chips one shared lock with `Chip::setCircuitLock` before the circuit is
    driven, and drives it only while holding `Chip::getCircuitLock`. */
class CircuitLock : public core::RefCounted
{
public:
    void enter() const noexcept
    {
        section.enter();
        entered();
    }
    bool tryEnter() const noexcept
    {
        if (! section.tryEnter())
            return false;
        entered();
        return true;
    }
    void exit() const noexcept
    {
        if (--depth == 0)
            owner.store (nullptr, std::memory_order_relaxed);
        section.exit();
    }

    /** Whether the calling thread holds the lock (at any depth). Owners that must
        release timed chips outside the lock ask this before they do. */
    bool isHeldByCurrentThread() const noexcept
    {
        return owner.load (std::memory_order_relaxed) == juce::Thread::getCurrentThreadId();
    }

    using ScopedLockType = juce::GenericScopedLock<CircuitLock>;
    using ScopedTryLockType = juce::GenericScopedTryLock<CircuitLock>;

private:
    void entered() const noexcept
    {
        if (depth++ == 0)
            owner.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
    }

    core::CheckedCriticalSection section;
    // Written only by the holder while it holds the section; another thread that
    // reads the owner can only see someone else's id or none, never its own.
    mutable std::atomic<juce::Thread::ThreadID> owner { nullptr };
    mutable int depth = 0;
};

/** One typed value of a chip: an input that the chip reacts to, or an output that
    pushes its value to the input pins connected to it.

    Setting a value propagates synchronously and depth first (`changed`): listeners
    first, then the owner chip (input pins) or every destination in the order it was
    connected (output pins). There is no change detection and no cycle guard:
    circuits are acyclic, and a pin's connections must not change while it
    propagates. A disabled pin stores values silently.

    Threads: no lock of its own; used only while its circuit's `CircuitLock` is held
    by the driving thread (see `CircuitLock`). The value classes are in Pins.h. */
class ChipPin : public core::RefCounted
{
public:
    enum class Direction
    {
        none,
        input,
        output
    };

    explicit ChipPin (Chip* owner);
    ~ChipPin() override;

    ChipPin (const ChipPin&) = delete;
    ChipPin& operator= (const ChipPin&) = delete;

    /** Whether `other` may be connected to this pin (its class family). */
    virtual bool canConnect (const ChipPin& other) const = 0;
    /** Takes the source's value, stores it and propagates; false, with nothing
        stored, when the source's class or value is refused. */
    virtual bool copyFrom (const ChipPin& source) = 0;
    /** Reads the value from its text; false, with nothing stored, when refused. */
    virtual bool setFromString (const juce::String& text, bool notify) = 0;
    /** Writes the value as text; false for a pin that has no text form. */
    virtual bool toString (juce::String& text) const = 0;
    virtual juce::String defaultString() const = 0;

    Chip* getOwner() const noexcept { return owner; }
    Direction getDirection() const noexcept { return direction; }
    bool isInput() const noexcept { return direction == Direction::input; }
    bool isOutput() const noexcept { return direction == Direction::output; }
    void setInput() noexcept { direction = Direction::input; }
    void setOutput() noexcept { direction = Direction::output; }

    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }
    bool isEnabled() const noexcept { return enabled; }

    /** Adds a destination; false for null, an unsuitable class or one already connected. */
    bool connect (ChipPin* destination);
    /** True when the destination was connected. */
    bool disconnect (ChipPin* destination);
    bool isConnectedTo (const ChipPin* destination) const;
    /** The destinations in the order they were connected. */
    const std::vector<ChipPin*>& getConnections() const noexcept { return connections; }

    void addListener (ChipPinListener* listener);
    void removeListener (ChipPinListener* listener);

    /** The propagation step; the typed setters call it after storing their value. */
    void changed();

private:
    Chip* const owner;
    Direction direction = Direction::none;
    bool enabled = true;
    std::vector<ChipPin*> connections;
    core::Notifier<ChipPin, ChipPinListener> listeners;

    JUCE_LEAK_DETECTOR (ChipPin)
};

/** A dataflow node with named input and output pins.

    A chip class creates its pins in its constructor, keeps plain pointers to them
    and registers them under fixed names; the chip holds one counted reference per
    registered pin until it is destroyed. `inputChanged` is the only behaviour a
    chip class adds: it is called synchronously when an input pin propagates.

    Threads: as `ChipPin`. Timed chips drive their circuit from the message thread
    while holding the circuit lock (`getCircuitLock`), so the owner of a circuit
    that another thread drives must share one lock among its chips and hold it
    whenever it sets a pin, rewires or reads values back. */
class Chip : public core::RefCounted
{
public:
    using PinTable = std::map<juce::String, ChipPin*>;

    Chip();
    ~Chip() override;

    Chip (const Chip&) = delete;
    Chip& operator= (const Chip&) = delete;

    virtual void inputChanged (ChipPin* pin) = 0;

    /** Registers an input and gives it its default text without notifying anyone. */
    void addInputPin (const juce::String& name, ChipPin* pin, const juce::String& defaultText);
    void addOutputPin (const juce::String& name, ChipPin* pin);

    /** Null for an empty or unknown name; not counted. */
    ChipPin* getInputPin (const juce::String& name) const;
    ChipPin* getOutputPin (const juce::String& name) const;

    /** (name, pin) pairs in ascending name order. */
    const PinTable& getInputPins() const noexcept { return inputs; }
    const PinTable& getOutputPins() const noexcept { return outputs; }

    /** The lock of the circuit this chip belongs to (its own until one is shared). */
    CircuitLock& getCircuitLock() const noexcept { return *circuitLock; }
    const core::Ref<CircuitLock>& getCircuitLockRef() const noexcept { return circuitLock; }
    /** Joins a circuit: call before the circuit is driven, on the thread that builds it. */
    void setCircuitLock (core::Ref<CircuitLock> lock);

private:
    PinTable inputs, outputs;
    std::vector<core::Ref<ChipPin>> inputReferences, outputReferences;
    core::Ref<CircuitLock> circuitLock;

    JUCE_LEAK_DETECTOR (Chip)
};
} // namespace mapping
