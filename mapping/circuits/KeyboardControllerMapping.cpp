#include "mapping/circuits/KeyboardControllerMapping.h"

#include "control/learn/LiveMapperRouting.h"
#include "mapping/circuits/KeyboardLiveMapper.h"
#include "mapping/editors/LiveMapperWindow.h"

namespace control
{
KeyboardControllerMapping::KeyboardControllerMapping (ControlCenter& centre, AliasTranslator& owner)
    : ControllerMapping (new KeyboardEventMappingSet (centre), nullptr, owner),
      keyboardSet (static_cast<KeyboardEventMappingSet*> (getInputMappings())),
      pool (new KeyboardEventPool())
{
    // One lock for the pool and the set: a key runs only between edits of the set.
    pool->setCircuitLock (keyboardSet->getCircuitLockRef());
    const mapping::CircuitLock::ScopedLockType lock (keyboardSet->getCircuitLock());
    pool->getOutputPin()->connect (keyboardSet->getInputPin());
}

KeyboardControllerMapping::~KeyboardControllerMapping()
{
    const mapping::CircuitLock::ScopedLockType lock (keyboardSet->getCircuitLock());
    pool->getOutputPin()->disconnect (keyboardSet->getInputPin());
}

void KeyboardControllerMapping::learn (const ControlAddress& address, int eventIndex, juce::Component* parent)
{
    auto& set = *keyboardSet;
    const auto mapping = set.getMappingFor (address);
    auto mapper = std::make_unique<KeyboardLiveMapper> (set, mapping, eventIndex);

    auto* window = mapper->createWindow (parent);
    if (window == nullptr)
        return;
    window->addKeyListener (pool.get());

    {
        // Keys pressed in the window go to the learn engine; the set still hears
        // them only when the control keeps reacting while it is learned.
        const LiveMapperRouting routing (*pool->getOutputPin(), *set.getInputPin(), *mapper,
                                         mapping.getTargetFlag (set.getControlCenter()), set.getCircuitLock());
        window->setVisible (true);
        window->enterModalState (true);
        window->runModalLoop();
    }

    window->removeKeyListener (pool.get());
    mapper->closeWindow();
}
} // namespace control
