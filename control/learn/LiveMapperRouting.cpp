/*
 * Puts a live mapper between an event source and the mapping set on construction, and undoes it on
 * destruction.
 */
#include "control/learn/LiveMapperRouting.h"

#include "control/learn/LiveMapper.h"

namespace control
{
LiveMapperRouting::LiveMapperRouting (mapping::ChipPin& sourceToRoute, mapping::ChipPin& input, LiveMapper& mapperToUse,
                                      bool targetKeepsReacting, mapping::CircuitLock& circuitLock)
    : source (sourceToRoute), setInput (input), mapper (mapperToUse), lock (&circuitLock)
{
    const mapping::CircuitLock::ScopedLockType scope (*lock);
    // Remembered so that the destructor reconnects only a source that was connected before.
    sourceWasConnected = source.disconnect (&setInput);
    source.connect (mapper.getInputPin());
    if (targetKeepsReacting)
        outputConnected = mapper.getOutputPin()->connect (&setInput);
}

LiveMapperRouting::~LiveMapperRouting()
{
    const mapping::CircuitLock::ScopedLockType scope (*lock);
    // The output is unlinked only if the constructor linked it.
    if (outputConnected)
        mapper.getOutputPin()->disconnect (&setInput);
    source.disconnect (mapper.getInputPin());
    if (sourceWasConnected)
        source.connect (&setInput);
}
} // namespace control
