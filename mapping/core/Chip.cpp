#include "mapping/core/Chip.h"

#include <algorithm>

namespace mapping
{
namespace
{
using PinChangedNotification = core::NullaryNotification<ChipPin, ChipPinListener, &ChipPinListener::pinChanged>;
}

ChipPin::ChipPin (Chip* ownerChip) : owner (ownerChip) {}

ChipPin::~ChipPin() = default;

bool ChipPin::connect (ChipPin* destination)
{
    if (destination == nullptr || ! canConnect (*destination) || isConnectedTo (destination))
        return false;

    // In the order made, which for a circuit is its document's order of wires: an order
    // of memory addresses would change from one run to the next.
    connections.push_back (destination);
    return true;
}

bool ChipPin::disconnect (ChipPin* destination)
{
    const auto place = std::find (connections.begin(), connections.end(), destination);
    if (place == connections.end())
        return false;

    connections.erase (place);
    return true;
}

bool ChipPin::isConnectedTo (const ChipPin* destination) const
{
    return std::find (connections.begin(), connections.end(), destination) != connections.end();
}

void ChipPin::addListener (ChipPinListener* listener)
{
    listeners.addListener (listener);
}

void ChipPin::removeListener (ChipPinListener* listener)
{
    listeners.removeListener (listener);
}

void ChipPin::changed()
{
    if (! enabled)
        return;

    if (listeners.getNumListeners() > 0)
    {
        PinChangedNotification notification;
        listeners.notify (this, notification);
    }

    switch (direction)
    {
        case Direction::input:
            // A pin made without a chip (test rigs, loose sources) has no one to call.
            if (owner != nullptr)
                owner->inputChanged (this);
            break;

        case Direction::output:
            // Indexed, not iterated: a destination may legally add listeners, but the
            // connections themselves must not change during the walk.
            for (size_t i = 0; i < connections.size(); ++i)
                connections[i]->copyFrom (*this);
            break;

        case Direction::none:
            break;
    }
}

Chip::Chip() : circuitLock (new CircuitLock()) {}

Chip::~Chip()
{
    outputs.clear();
    outputReferences.clear();
    inputs.clear();
    inputReferences.clear();
}

void Chip::addInputPin (const juce::String& name, ChipPin* pin, const juce::String& defaultText)
{
    jassert (pin != nullptr);
    inputReferences.emplace_back (pin);
    inputs[name] = pin;
    pin->setInput();

    // Disabled while the default is applied: no listener, chip or destination hears it.
    const auto wasEnabled = pin->isEnabled();
    pin->setEnabled (false);
    pin->setFromString (defaultText, true);
    pin->setEnabled (wasEnabled);
}

void Chip::addOutputPin (const juce::String& name, ChipPin* pin)
{
    jassert (pin != nullptr);
    outputReferences.emplace_back (pin);
    outputs[name] = pin;
    pin->setOutput();
}

ChipPin* Chip::getInputPin (const juce::String& name) const
{
    if (name.isEmpty())
        return nullptr;
    auto found = inputs.find (name);
    return found != inputs.end() ? found->second : nullptr;
}

ChipPin* Chip::getOutputPin (const juce::String& name) const
{
    if (name.isEmpty())
        return nullptr;
    auto found = outputs.find (name);
    return found != outputs.end() ? found->second : nullptr;
}

void Chip::setCircuitLock (core::Ref<CircuitLock> lock)
{
    if (lock != nullptr)
        circuitLock = std::move (lock);
}
} // namespace mapping
