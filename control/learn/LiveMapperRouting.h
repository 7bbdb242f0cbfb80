#pragma once

#include "mapping/core/Chip.h"

namespace control
{
class LiveMapper;

/** Re-routes a controller's events through a live mapper for as long as it
    lives, as the learn operation of a controller mapping needs while its learn
    window is open: the event source feeds the mapper instead of the mapping set,
    and, for a target that keeps reacting while it is learned, the mapper's
    output feeds the set. The destructor puts the source back on the set.

    The pins are rewired while the set's circuit lock is held, so a thread that
    delivers events never meets a half-changed circuit. Message thread; the pins
    and the mapper outlive the routing. */
class LiveMapperRouting
{
public:
    LiveMapperRouting (mapping::ChipPin& source, mapping::ChipPin& setInput, LiveMapper& mapper, bool targetKeepsReacting,
                       mapping::CircuitLock& circuitLock);
    ~LiveMapperRouting();

    /** Whether the mapper's output feeds the set. */
    bool passesEventsOn() const noexcept { return outputConnected; }

private:
    mapping::ChipPin& source;
    mapping::ChipPin& setInput;
    LiveMapper& mapper;
    core::Ref<mapping::CircuitLock> lock;
    bool sourceWasConnected = false;
    bool outputConnected = false;

    JUCE_DECLARE_NON_COPYABLE (LiveMapperRouting)
};
} // namespace control
