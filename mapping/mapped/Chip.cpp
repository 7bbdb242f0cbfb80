/*
 * Gives chip wrappers their fallback behaviour: a fixed type name, no window, and clones that
 * share one wrapped chip.
 */
#include "mapping/mapped/Chip.h"

namespace mapped
{
Chip::Chip (mapping::Chip* wrapped) : chip (wrapped) {}

Chip::~Chip() = default;

const juce::String& Chip::typeName() const
{
    static const juce::String text ("Unregistered Class");
    return text;
}

void Chip::showWindow() {}

Chip* Chip::clone() const
{
    return new Chip (chip.get());
}
} // namespace mapped
